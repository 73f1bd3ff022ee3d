// The player in the test valley played only through the virtual input layer: picking up
// and drawing a sword, walking to a target and fighting it, the same every run for a
// seed; lying in a bed after saving slot 0.
#include <gtest/gtest.h>

#include <cmath>

#include "character/CameraController.hpp"
#include "character/CharacterController.hpp"
#include "character/UserController.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/root/RootInitializer.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

using namespace QVTPC;
using nlohmann::json;
using engine::Vector3;

class PlayerInputValleyTest : public ValleyTest {
  protected:
    void TearDown() override {
        UserController::SaveGame = nullptr;
        ValleyTest::TearDown();
    }
    HumanoidObject* Player() { return TPCObjectsManager::GetAs<HumanoidObject>(0); }
    json Ok(const std::string& line) {
        json a = Cmd(line);
        EXPECT_FALSE(a.contains("error")) << line << ": " << a.dump();
        return a;
    }
    // Takes the nearest sword, draws it, walks to a townsman 7 m ahead of the camera and
    // strikes until one of them is dead; answers the end state.
    json Fight() {
        WeaponObject* sword = nullptr;
        for (auto* w : All<WeaponObject>())
            if (w->TakedBy() < 0 && w->WeaponType() != enums::WeaponTypes::bows &&
                w->WeaponType() != enums::WeaponTypes::crossBow)
                sword = w;
        EXPECT_NE(sword, nullptr);
        if (!sword) return {};
        const std::string id = std::to_string(sword->UniqID());
        // The brain selects the first usable object in reach: stand where that is the sword.
        for (const Vector3 side : {Vector3{0.5f, 0, 0}, Vector3{-0.5f, 0, 0}, Vector3{0, 0, 0.5f}, Vector3{0, 0, -0.5f}}) {
            Place(0, sword->Position() + side);
            for (int i = 0; i < 20 && UserController::PlayerCharacter()->SelectedObjID() != sword->UniqID(); ++i)
                Ok("run 0.1");
            if (UserController::PlayerCharacter()->SelectedObjID() == sword->UniqID()) break;
        }
        EXPECT_EQ(UserController::PlayerCharacter()->SelectedObjID(), sword->UniqID());
        Ok("input Submit tap");
        Ok("run 1");
        EXPECT_EQ(sword->TakedBy(), 0) << "picked up with Submit";
        Ok("equip 0 " + id);
        Ok("run 0.5");
        Ok("input Fire1 tap");  // draw
        Ok("run 1");
        EXPECT_EQ(Player()->CurrentFightState(), enums::FightingStates::melee);

        const json cam = Ok("camera");
        const float yaw = cam["yaw"].get<float>() * 0.0174533f;
        const Vector3 p = Player()->Position() + Vector3(std::sin(yaw), 0, std::cos(yaw)) * 7.0f;
        const int foe = Ok("spawn 1 " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                           std::to_string(p.z) + " 180")["id"];
        Ok("set currentHealth " + std::to_string(foe) + " 30");
        // A townsman has a brain of its own: held where it stands, it neither walks off
        // nor fights back.
        const std::string hold = "steer " + std::to_string(foe) + " 0 0 0";
        for (int i = 0; i < 30 && Cmd(hold).contains("error"); ++i) Ok("run 0.1");
        // So do the valley's own people, who would otherwise stroll into the player's way.
        for (auto* h : All<HumanoidObject>())
            if (h->UniqID() != 0 && h->UniqID() != foe) Cmd("steer " + std::to_string(h->UniqID()) + " 0 0 0");
        Ok("run 0.5");
        Ok("input Vertical 1");
        // The record goes with its body once dead and looted or despawned: look it up each time.
        auto target = [foe] { return TPCObjectsManager::GetAs<LifeObject>(foe); };
        auto foeDead = [&] { return !target() || target()->IsDead(); };
        for (int i = 0; i < 40 && Vector3::Distance(target()->Position(), Player()->Position()) > 2.0f; ++i)
            Ok("run 0.1");
        Ok("input Vertical 0");
        EXPECT_LT(Vector3::Distance(target()->Position(), Player()->Position()), 2.2f) << "walked to the target";
        EXPECT_EQ(UserController::PlayerCharacter()->SelectedObjID(), foe) << "picked as the melee target";
        int blows = 0;
        for (; blows < 120 && !foeDead() && !Player()->IsDead(); ++blows) {
            Ok("input Fire1 tap");
            Ok("run 0.5");
        }
        EXPECT_TRUE(foeDead() || Player()->IsDead()) << "the fight ends";
        json out = Ok("pos 0");
        out["foeDead"] = foeDead();
        out["blows"] = blows;
        out["health"] = Ok("get currentHealth 0");
        return out;
    }
};

TEST_F(PlayerInputValleyTest, InputAloneDrawsASwordWalksToATargetAndFightsTheSameEveryRun) {
    const json first = Fight();
    EXPECT_EQ(first["foeDead"], true) << first.dump();
    ASSERT_FALSE(Cmd("new-game").contains("error"));
    EXPECT_EQ(Fight(), first);
}

TEST_F(PlayerInputValleyTest, SubmitByABedSavesSlotZeroBeforeLyingDown) {
    auto* bed = First<BedRepairIntrObj>();
    ASSERT_NE(bed, nullptr);
    int saves = 0;
    bool saved = false;
    SurfaseStates whenSaved = SurfaseStates::Interaction;
    UserController::SaveGame = [&](int slot) {
        EXPECT_EQ(slot, 0);
        ++saves;
        whenSaved = UserController::PlayerCharacter()->CurSurfState();
        saved = RootInitializer::Save(slot);
        return saved;
    };
    Ok("input Submit tap");
    Ok("run 0.5");
    EXPECT_EQ(saves, 0) << "nothing to use where the player starts";
    // The brain selects the first usable object in reach: stand where that is the bed.
    for (const Vector3 side : {Vector3{0.5f, 0, 0}, Vector3{-0.5f, 0, 0}, Vector3{0, 0, 0.5f}, Vector3{0, 0, -0.5f}}) {
        Place(0, bed->Position() + side);
        for (int i = 0; i < 20 && UserController::PlayerCharacter()->SelectedObjID() != bed->UniqID(); ++i)
            Ok("run 0.1");
        if (UserController::PlayerCharacter()->SelectedObjID() == bed->UniqID()) break;
    }
    ASSERT_EQ(UserController::PlayerCharacter()->SelectedObjID(), bed->UniqID());
    Ok("input Submit tap");
    Ok("run 2");
    EXPECT_EQ(saves, 1);
    EXPECT_NE(whenSaved, SurfaseStates::Interaction) << "saved before lying down";
    EXPECT_EQ(UserController::PlayerCharacter()->CurSurfState(), SurfaseStates::Interaction);
    EXPECT_TRUE(saved);
}
