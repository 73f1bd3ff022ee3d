// The player against the valley's brains, played only through the virtual input layer
// once armed: a sword drawn with Fire1, a walk to a bandit who comes to fight back with
// its own AI, blows until one of them falls; and a bow taken with Submit, the camera
// turned onto a deer with the mouse axes and arrows loosed with Fire1 until it dies. The
// same seed plays the same fight.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "character/CameraController.hpp"
#include "character/CharacterController.hpp"
#include "character/UserController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/HumanoidObject.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

namespace {

using namespace QVTPC;
using engine::Vector3;
using nlohmann::json;

constexpr int kSword = 2000, kBow = 2020, kArrows = 1001, kBandit = 11, kDeer = 3002;

class PlayerFightsAIValleyTest : public ValleyTest {
  protected:
    json Ok(const std::string& line) {
        json a = Cmd(line);
        EXPECT_FALSE(a.contains("error")) << line << " -> " << a.dump();
        return a;
    }
    HumanoidObject* Player() { return TPCObjectsManager::GetAs<HumanoidObject>(0); }
    // The valley's own people and animals stand still, so that only the two sides fight.
    void HoldTheOthers(std::initializer_list<int> except) {
        for (int i = 0; i < 30; ++i) {
            bool held = true;
            for (auto* l : All<LifeObject>()) {
                if (l->UniqID() == 0 || std::find(except.begin(), except.end(), l->UniqID()) != except.end()) continue;
                if (l->IsDead()) continue;
                held = !Cmd("steer " + std::to_string(l->UniqID()) + " 0 0 0").contains("error") && held;
            }
            if (held) return;
            Ok("run 0.1");
        }
    }
    // A point `dist` ahead of the camera on the ground.
    Vector3 AheadOfCamera(float dist) {
        const float yaw = Ok("camera")["yaw"].get<float>() * 0.0174533f;
        return Player()->Position() + Vector3(std::sin(yaw), 0, std::cos(yaw)) * dist;
    }
    int Give(int tmpl) {
        const Vector3 p = Player()->Position();
        const int id = Ok("spawn " + std::to_string(tmpl) + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                          std::to_string(p.z))["id"];
        Ok("take 0 " + std::to_string(id));
        return id;
    }

    json FightABandit() {
        Ok("set strength 0 3");
        const int sword = Give(kSword);
        EXPECT_EQ(Ok("equip 0 " + std::to_string(sword))["equipped"], true);
        Ok("run 0.5");
        Ok("input Fire1 tap");  // draws the sword
        Ok("run 1");
        EXPECT_EQ(Player()->CurrentFightState(), enums::FightingStates::melee);

        const Vector3 p = AheadOfCamera(9.0f);
        const int bandit = Ok("spawn " + std::to_string(kBandit) + " " + std::to_string(p.x) + " " +
                              std::to_string(p.y) + " " + std::to_string(p.z) + " 180")["id"];
        const std::string B = std::to_string(bandit);
        Ok("equip " + B + " " + std::to_string(Ok("spawn 2001 " + std::to_string(p.x) + " " + std::to_string(p.y) +
                                                   " " + std::to_string(p.z))["id"].get<int>()));
        HoldTheOthers({bandit});
        auto foe = [bandit] { return TPCObjectsManager::GetAs<LifeObject>(bandit); };
        auto over = [&] { return !foe() || foe()->IsDead() || Player()->IsDead(); };
        int banditBlows = 0;
        auto token = CharContrActions::GlobalOnCharAction.Subscribe([&](CharContrActions& a, CCSingleActions act) {
            if (a.Params() && a.Params()->UniqID() == bandit && act == CCSingleActions::SimpleAttack) ++banditBlows;
        });
        bool banditHunts = false, attacksPlayer = false;
        Ok("input Vertical 1");
        for (int i = 0; i < 60 && !over() && Vector3::Distance(foe()->Position(), Player()->Position()) > 2.0f; ++i) {
            Ok("run 0.1");
            const json job = Ok("job " + B);
            if (job["current"]["type"] == "kill" && job["current"]["target"] == 0) banditHunts = true;
        }
        Ok("input Vertical 0");
        int blows = 0;
        for (; blows < 200 && !over(); ++blows) {
            for (auto* c : UserController::PlayerAttackers())
                if (c->Params() == foe()) attacksPlayer = true;
            Ok("input Fire1 tap");
            Ok("run 0.5");
            const json job = Ok("job " + B);
            if (job["current"]["type"] == "kill" && job["current"]["target"] == 0) banditHunts = true;
        }
        CharContrActions::GlobalOnCharAction.Unsubscribe(token);
        EXPECT_TRUE(over()) << "the fight ends";
        EXPECT_TRUE(banditHunts) << "the bandit goes for the player";
        EXPECT_TRUE(attacksPlayer) << "listed among the player's attackers";
        EXPECT_GT(banditBlows, 0) << "the bandit fights back";
        json out = Ok("pos 0");
        out["playerDead"] = Player()->IsDead();
        out["banditDead"] = !foe() || foe()->IsDead();
        out["blows"] = blows;
        out["banditBlows"] = banditBlows;
        out["health"] = Player()->GetParametr(enums::SpecifedParams::currentHealth);
        return out;
    }
};

TEST_F(PlayerFightsAIValleyTest, ThePlayerDrawsASwordWalksToABanditWhoFightsBackAndOneOfThemFalls) {
    const json first = FightABandit();
    EXPECT_NE(first["playerDead"], first["banditDead"]) << first.dump();
    ASSERT_FALSE(Cmd("new-game").contains("error"));
    EXPECT_EQ(FightABandit(), first) << "the same seed, the same fight";
}

TEST_F(PlayerFightsAIValleyTest, ThePlayerShootsADeerWithABowThroughTheInputAlone) {
    // On the town's open ground, with nobody between the player and the deer.
    Ok("teleport 0 -15 0 -10");
    Ok("run 0.5");
    Ok("set dexterity 0 5");
    const int bow = Give(kBow);
    Give(kArrows);
    ASSERT_EQ(Ok("equip 0 " + std::to_string(bow))["equipped"], true);
    const int arrows0 = Player()->GetCollectebleCount(enums::CollectebleTypes::arrows);
    ASSERT_GT(arrows0, 0);
    Ok("run 0.5");
    // Fire1 draws the last weapon type (melee); Submit then switches to the bow.
    Ok("input Fire1 tap");
    Ok("run 1.5");  // the draw keeps the player busy for a second
    Ok("input Submit tap");
    Ok("run 1.5");
    ASSERT_EQ(Player()->CurrentFightState(), enums::FightingStates::shoot);

    const Vector3 p = AheadOfCamera(9.0f);
    const int deer = Ok("spawn " + std::to_string(kDeer) + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                        std::to_string(p.z) + " 90")["id"];
    HoldTheOthers({});  // the deer too: held, it does not flee
    auto target = [deer] { return TPCObjectsManager::GetAs<LifeObject>(deer); };
    int shots = 0;
    for (; shots < 20 && target() && !target()->IsDead(); ++shots) {
        // Turn the camera with the mouse axes until it looks at the deer's chest.
        for (int i = 0; i < 40; ++i) {
            const json cam = Ok("camera");
            const Vector3 c(cam["pos"][0].get<float>(), cam["pos"][1].get<float>(), cam["pos"][2].get<float>());
            const Vector3 to = target()->Position() + Vector3(0, 0.8f, 0) - c;
            const float yaw = std::atan2(to.x, to.z) * 57.2958f;
            const float pitch = -std::atan2(to.y, std::sqrt(to.x * to.x + to.z * to.z)) * 57.2958f;
            float dy = std::remainder(yaw - cam["yaw"].get<float>(), 360.0f);
            float dp = pitch - cam["pitch"].get<float>();
            if (std::fabs(dy) < 0.5f && std::fabs(dp) < 0.5f) break;
            // One frame of mouse movement: 3.6 degrees of camera per unit.
            Ok("input Mouse X " + std::to_string(std::clamp(dy / 3.6f, -20.0f, 20.0f)));
            Ok("input Mouse Y " + std::to_string(std::clamp(-dp / 3.6f, -20.0f, 20.0f)));
            Ok("run 0.0333");
            Ok("input Mouse X 0");
            Ok("input Mouse Y 0");
            Ok("run 0.0333");
        }
        Ok("input Fire1 tap");
        Ok("run 1.3");
    }
    EXPECT_TRUE(!target() || target()->IsDead()) << "after " << shots << " shots";
    EXPECT_LT(Player()->GetCollectebleCount(enums::CollectebleTypes::arrows), arrows0) << "arrows were loosed";
}

}  // namespace
