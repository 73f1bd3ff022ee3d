// The valley as the window draws it, under the offscreen video driver: noon and night, a
// swing with sword and shield, a swimmer with ripples, grass round the player, blood on
// the ground after blows, townsfolk in their own skins and in the three kinds of armour. Each picture is written to the build folder (present-*.png)
// and checked for what must be in it.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <utility>
#include <vector>
#include <memory>
#include <string>

#include "app/draw/WorldDraw.hpp"
#include "combat/HitEffects.hpp"
#include "combat/MeleeWeaponTrailEffect.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/render/ParticleBurst.hpp"
#include "engine/window/GlRenderer.hpp"
#include "engine/window/Screenshot.hpp"
#include "engine/window/Window.hpp"
#include "environment/WaterSurfaceEffects.hpp"
#include "tests/scenarios/ValleyFixture.hpp"
#include "ui/Screens.hpp"

// Mesa keeps small allocations until exit in libraries SDL has already unloaded; they
// are not ours. Address and undefined-behaviour checks stay on.
extern "C" int __lsan_is_turned_off() {
    return 1;
}

namespace {

using engine::Vector3;
using json = nlohmann::json;

constexpr int kWidth = 960, kHeight = 540;

struct Stats {
    double brightness = 0;  // mean of r, g, b over the frame, 0..255
    int reddish = 0;        // pixels of blood red
    int whitish = 0;        // pixels of a light grey or whiter
};

Stats Measure(const engine::Image& img, int x0 = 0, int y0 = 0, int x1 = kWidth, int y1 = kHeight) {
    Stats s;
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = img.at(x, y);
            sum += (p[0] + p[1] + p[2]) / 3.0;
            if (p[0] > 70 && p[0] > 2.2 * p[1] && p[0] > 2.2 * p[2]) ++s.reddish;
            if (p[0] > 170 && p[1] > 170 && p[2] > 170) ++s.whitish;
        }
    s.brightness = sum / ((x1 - x0) * (y1 - y0));
    return s;
}

class PresentationShots : public ValleyTest {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ValleyTest::SetUp();
        engine::WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.hidden = true;
        o.vsync = false;
        std::string why;
        window_ = engine::Window::Open(o, why);
        ASSERT_TRUE(window_) << why;
        renderer_ = std::make_unique<engine::GlRenderer>();
        draw_ = std::make_unique<skolvaran::WorldDraw>(*renderer_);
        QualitySettingsController::SetCurrentQuality(4);
    }
    void TearDown() override {
        draw_.reset();
        renderer_.reset();
        window_.reset();
        ValleyTest::TearDown();
    }

    json Ok(const std::string& line) {
        json a = Cmd(line);
        EXPECT_FALSE(a.contains("error")) << line << " -> " << a.dump();
        return a;
    }
    Vector3 Where(const std::string& place) {
        json w = Ok("where " + place);
        return {w["pos"][0].get<float>(), w["pos"][1].get<float>(), w["pos"][2].get<float>()};
    }
    Vector3 PosOf(int id) {
        const json p = Ok("pos " + std::to_string(id));
        return {p["pos"][0].get<float>(), p["pos"][1].get<float>(), p["pos"][2].get<float>()};
    }
    static std::string At(const Vector3& p) {
        return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
    }
    // A character of the town at `p` facing `yaw`, holding a sword and a shield, fists up.
    int Fighter(const Vector3& p, float yaw) {
        const int id = Ok("spawn 1 " + At(p) + " " + std::to_string(yaw))["id"];
        for (int item : {2000, 2003}) {
            const int made = Ok("spawn " + std::to_string(item) + " " + At(p))["id"];
            Ok("take " + std::to_string(id) + " " + std::to_string(made));
            Ok("equip " + std::to_string(id) + " " + std::to_string(made));
        }
        return id;
    }

    engine::Image Shot(const Vector3& eye, const Vector3& target, const std::string& name) {
        engine::Camera camera;
        camera.position = eye;
        camera.rotation = engine::Quaternion::LookRotation(target - eye);
        camera.fieldOfView = 55;
        draw_->Draw(game->scene(), camera, QualitySettingsController::CurrentQuality(), kWidth, kHeight);
        engine::Image img = engine::ReadFrameBuffer(kWidth, kHeight);
        EXPECT_TRUE(engine::WritePng(img, std::string(SKV_BINARY_DIR) + "/present-" + name + ".png"));
        return img;
    }

    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::GlRenderer> renderer_;
    std::unique_ptr<skolvaran::WorldDraw> draw_;
};

TEST_F(PresentationShots, ValleyAtNoonAndAtNight) {
    Ok("run 290");  // 08:00 + 4 h of world time at fifty times real speed
    EXPECT_EQ(Ok("clock")["clock"].get<std::string>().substr(11, 2), "12");
    const Vector3 eye{2, 5, -14}, target{-8, 1, 14};
    const Stats noon = Measure(Shot(eye, target, "valley-noon"));
    EXPECT_GT(renderer_->stats().shadowDraws, 0) << "the sun casts shadows at ultra quality";
    Ok("run 756");  // to 22:30
    EXPECT_EQ(Ok("clock")["clock"].get<std::string>().substr(11, 2), "22");
    const Stats night = Measure(Shot(eye, target, "valley-night"));
    EXPECT_LT(night.brightness, noon.brightness * 0.5) << "noon " << noon.brightness << ", night " << night.brightness;
    EXPECT_GT(night.brightness, 8.0) << "the moon still shows the valley";
}

TEST_F(PresentationShots, SwingWithSwordAndShieldLeavesATrail) {
    const Vector3 flat = Where("flat");
    const int a = Fighter(flat, 0);
    const int b = Fighter(flat + Vector3{0, 0, 2.2f}, 180);
    Ok("run 1.2");
    // Their own brains are held off: they face each other and stand.
    Ok("steer " + std::to_string(a) + " 0 0 0 0 0 1");
    Ok("steer " + std::to_string(b) + " 0 0 0 0 0 -1");
    Ok("select " + std::to_string(a) + " " + std::to_string(b));
    ASSERT_EQ(Ok("stance " + std::to_string(a) + " melee")["accepted"], true);
    ASSERT_EQ(Ok("stance " + std::to_string(b) + " melee")["accepted"], true);
    Ok("run 1.2");
    Ok("act " + std::to_string(b) + " AttackToBlock");
    ASSERT_EQ(Ok("act " + std::to_string(a) + " SimpleAttack")["accepted"], true);
    // Into the swing: the trail shows from 0.3 to 0.7 of the attack.
    std::size_t samples = 0;
    for (int i = 0; i < 30 && samples < 3; ++i) {
        Ok("run 0.033");
        samples = 0;
        for (const auto* t : QVTPC::MeleeWeaponTrailEffect::All()) samples = std::max(samples, t->Samples().size());
    }
    ASSERT_GE(samples, 3u) << "the sword's streak is recorded while it swings";
    // From the side of the line between them, wherever the fight has taken them.
    const Vector3 pa = PosOf(a), pb = PosOf(b);
    const Vector3 mid = (pa + pb) * 0.5f;
    Vector3 side = Vector3::Cross(Vector3::up(), pb - pa);
    side = side.sqrMagnitude() > 1e-6f ? side.normalized() : Vector3::right();
    const engine::Image img = Shot(mid + side * 3.6f + Vector3{0, 1.5f, 0}, mid + Vector3{0, 1.1f, 0}, "swing");
    EXPECT_FALSE(draw_->effects().blended.empty()) << "the trail is drawn";
    (void)img;
    Ok("run 1");
    for (const auto* t : QVTPC::MeleeWeaponTrailEffect::All()) EXPECT_TRUE(t->Samples().empty()) << "hidden after the blow";
}

TEST_F(PresentationShots, SwimmerInThePondMakesRipples) {
    const Vector3 pond = Where("pond");
    Ok("teleport 0 " + At(pond + Vector3{0, 0.5f, 0}));
    // Ripples show within 20 m of the camera; the window keeps the scene's camera where the
    // view is.
    ASSERT_NE(engine::MainCamera::Current(), nullptr);
    engine::MainCamera::Current()->SetPosition(pond + Vector3{-2.5f, 2.6f, -3.5f});
    Ok("steer 0 0 0 0.4");
    Ok("run 1.5");
    ASSERT_EQ(Ok("pos 0")["surface"], "onWater");
    const json water = Ok("water");
    EXPECT_GT(water["ripples"].get<int>(), 0) << water.dump();
    const json pos = Ok("pos 0");
    const Vector3 at{pos["pos"][0].get<float>(), pos["pos"][1].get<float>(), pos["pos"][2].get<float>()};
    const engine::Image img = Shot(at + Vector3{-2.5f, 2.6f, -3.5f}, at + Vector3{0, 0.2f, 0}, "swimmer");
    // The ripples are light rings on the water round the swimmer.
    EXPECT_GT(Measure(img, kWidth / 4, kHeight / 3, kWidth * 3 / 4, kHeight).whitish, 30);
}

TEST_F(PresentationShots, GrassRoundThePlayerOnlyAtHighQuality) {
    Ok("run 2");
    const json water = Ok("water");
    ASSERT_GT(water["grass"].get<int>(), 100) << water.dump();
    Shot({1.5f, 1.3f, -3}, {0, 0.2f, 4}, "grass");
    EXPECT_GT(draw_->grassTriangles(), 1000u);
    QualitySettingsController::SetCurrentQuality(2);
    Ok("run 1.5");
    Shot({1.5f, 1.3f, -3}, {0, 0.2f, 4}, "grass-medium");
    EXPECT_EQ(draw_->grassTriangles(), 0u) << "below high quality the grass goes";
}

TEST_F(PresentationShots, BloodOnTheGroundAfterBlows) {
    const Vector3 flat = Where("flat");
    const int victim = Ok("spawn 1 " + At(flat) + " 0")["id"];
    Ok("run 1.2");
    Ok("steer " + std::to_string(victim) + " 0 0 0");  // it stands and takes the blows
    for (int i = 0; i < 4; ++i) {
        Ok("damage " + std::to_string(victim) + " 9 0");
        Ok("run 0.25");
    }
    const json fx = Ok("effects");
    EXPECT_GT(fx["decals"].get<int>(), 0) << fx.dump();
    EXPECT_GT(fx["sprays"].get<int>(), 0) << fx.dump();
    const json pos = Ok("pos " + std::to_string(victim));
    const Vector3 at{pos["pos"][0].get<float>(), pos["pos"][1].get<float>(), pos["pos"][2].get<float>()};
    const engine::Image img = Shot(at + Vector3{3.2f, 2.4f, -3.2f}, at + Vector3{0, 0.3f, 0}, "blood");
    EXPECT_FALSE(draw_->effects().particles.empty()) << "the drops of the sprays fly";
    EXPECT_GT(Measure(img).reddish, 300) << "blood red on the ground and in the air";
}

// The mean colour of a small patch round a pixel.
std::array<double, 3> Patch(const engine::Image& img, int cx, int cy, int r = 3) {
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = std::max(cy - r, 0); y <= std::min(cy + r, img.height - 1); ++y)
        for (int x = std::max(cx - r, 0); x <= std::min(cx + r, img.width - 1); ++x) {
            const std::uint8_t* p = img.at(x, y);
            for (int k = 0; k < 3; ++k) sum[static_cast<std::size_t>(k)] += p[k];
            ++n;
        }
    for (double& v : sum) v /= std::max(n, 1);
    return sum;
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

TEST_F(PresentationShots, TownsfolkInTheirOwnSkinsAndInTheThreeKindsOfArmour) {
    Ok("run 290");  // noon
    const Vector3 flat = Where("flat");
    // A row facing the camera: two in their own clothes, then the clothes that replace the
    // body, the leather and the studded leather the model has prepared, and the plate.
    const int armours[] = {-1, -1, 2028, 2029, 2030, 2034};
    std::vector<int> people;
    for (int i = 0; i < 6; ++i) {
        const Vector3 at = flat + Vector3{-2.75f + 1.1f * static_cast<float>(i), 0, 4};
        const int id = Ok("spawn 1 " + At(at) + " 180")["id"];
        // Their own brains are held off: they stand where they are put, facing the camera.
        Ok("steer " + std::to_string(id) + " 0 0 0 0 0 -1");
        Ok("set strength " + std::to_string(id) + " 10");
        if (armours[i] >= 0) {
            const int made = Ok("spawn " + std::to_string(armours[i]) + " " + At(at))["id"];
            Ok("take " + std::to_string(id) + " " + std::to_string(made));
            Ok("equip " + std::to_string(id) + " " + std::to_string(made));
        }
        people.push_back(id);
    }
    Ok("run 2");
    std::vector<json> skins;
    for (int id : people) skins.push_back(Ok("skin " + std::to_string(id)));
    EXPECT_EQ(skins[2]["shown"][0]["mesh"], "clothesBody") << skins[2].dump();
    EXPECT_EQ(skins[3]["cloth"], 0);
    EXPECT_EQ(skins[4]["cloth"], 1);

    const Vector3 centre = flat + Vector3{0, 1.3f, 4};
    const Vector3 eye = centre + Vector3{0, 0.4f, -6.0f};
    engine::Camera camera;
    camera.position = eye;
    camera.rotation = engine::Quaternion::LookRotation(centre - eye);
    camera.fieldOfView = 55;
    const engine::Image img = Shot(eye, centre, "cloth");
    // Where a point of a person lands in the picture.
    auto pixelOf = [&](int id, float height) {
        const Vector3 p = PosOf(id) + Vector3{0, height, 0};
        const Vector3 ndc = camera.WorldToViewport(p, static_cast<float>(kWidth) / kHeight);
        return std::pair<int, int>{static_cast<int>((ndc.x + 1) * 0.5f * kWidth), static_cast<int>((1 - ndc.y) * 0.5f * kHeight)};
    };
    std::vector<std::array<double, 3>> torsos;
    for (int id : people) {
        const auto [x, y] = pixelOf(id, 1.25f);
        ASSERT_GT(x, 0);
        ASSERT_LT(x, kWidth);
        torsos.push_back(Patch(img, x, y));
    }
    // The leather is brown: more red than blue, and darker than the light tunic.
    EXPECT_GT(torsos[3][0], torsos[3][2] + 10) << "leather torso";
    EXPECT_GT(Distance(torsos[2], torsos[3]), 40) << "the tunic and the leather differ";
    EXPECT_GT(Distance(torsos[3], torsos[5]), 40) << "the leather and the plate differ";
    // Where the shown colours differ, so does the picture.
    for (std::size_t a = 0; a < people.size(); ++a)
        for (std::size_t b = a + 1; b < people.size(); ++b) {
            const std::string ca = skins[a]["shown"].empty() ? "" : skins[a]["shown"][0]["colors"].value("torso", "");
            const std::string cb = skins[b]["shown"].empty() ? "" : skins[b]["shown"][0]["colors"].value("torso", "");
            if (!ca.empty() && !cb.empty() && ca != cb) {
                EXPECT_GT(Distance(torsos[a], torsos[b]), 8) << a << " vs " << b;
            }
        }
}

}  // namespace
