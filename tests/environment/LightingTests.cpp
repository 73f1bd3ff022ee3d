// The sun, fog, sky, wind, flags and flare by the world clock and the quality level.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Light.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/render/QualitySettings.hpp"
#include "engine/render/RenderComponents.hpp"
#include "engine/render/RenderSettings.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"
#include "environment/EnvironmentComponents.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "environment/LightingByGlobalTime.hpp"

namespace {

using engine::Quaternion;
using engine::Vector3;
using nlohmann::json;
using QVTPC::GameGlobalTimer;
using QVTPC::LightingByGlobalTime;
using QVTPC::WorldDateTime;

// The pivot's signed angle about the world's right axis, in degrees.
float PitchOf(const Quaternion& q) {
    // A turn by a degrees about x sends up to (0, cos a, sin a), so atan2(z, y) gives a back: at
    // 150 degrees y is -0.866 and z is 0.5. The result lies within -180 to 180, so callers near
    // midnight must allow for the wrap.
    const Vector3 up = q * Vector3::up();
    return std::atan2(up.z, up.y) * 180.0f / 3.14159265f;
}

// The expected angles are 15 degrees for each hour from noon and a quarter degree for each minute:
// 8:00 is four hours before noon, -60, and 18:30 is six and a half hours after it, 97.5.
TEST(LightingByGlobalTime, SunAngleDaylightAndFogFollowTheHour) {
    struct Case {
        int hour, minute;
        float angle;
    };
    for (const Case& c : {Case{8, 0, -60}, Case{12, 0, 0}, Case{18, 30, 97.5f}, Case{6, 0, -90}, Case{0, 0, -180}}) {
        // At midnight the measured pitch may come out as 180 or -180, which is the same pose. The
        // remainder by 360 folds that whole turn to 0, so either sign passes.
        const float pitch = PitchOf(LightingByGlobalTime::SunRotationFor(c.hour, c.minute));
        EXPECT_NEAR(std::remainder(pitch - c.angle, 360.0f), 0, 1e-2f) << c.hour << ":" << c.minute << " gives " << pitch;
    }
    // Daylight: 1 around noon, 0.7 with the pivot's up horizontal, 0 from 0.35 below.
    const std::pair<float, float> daylight[] = {{0, 1}, {60, 1}, {90, 0.7f}, {-90, 0.7f}, {105, 0.1824f}, {120, 0}, {180, 0}};
    // The factor goes by the height of the turned up vector, the cosine of the angle. At 105
    // degrees that is -0.2588, and 0.7 * (1 - 0.2588 / 0.35) = 0.1824; at 120 it is -0.5, already
    // past the -0.35 where daylight ends.
    for (auto [angle, m] : daylight)
        EXPECT_NEAR(LightingByGlobalTime::DaylightFactor(Quaternion::AngleAxis(angle, Vector3::right())), m, 1e-3f)
            << angle;
    // Each channel fades at its own rate. With daylight 0.25 red is scaled by its root, 0.5, green
    // by 0.25 and blue by its square, 0.0625, so a low sun leaves the fog reddish. Alpha stays 1.
    const engine::Color fog = LightingByGlobalTime::FogColorFor({0.8f, 0.6f, 0.4f, 1}, 0.25f);
    EXPECT_FLOAT_EQ(fog.r, 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(fog.g, 0.6f * 0.25f);
    EXPECT_FLOAT_EQ(fog.b, 0.4f * 0.0625f);
    EXPECT_EQ(fog.a, 1.0f);
}

// A small world for the lighting tests: a camera, a sun pivot with its light as a child, and a sky
// dome, stepped by a real game loop. The components talk through static state (clock, render
// settings, quality level, shader globals), so the fixture clears it on both sides of each test.
class LightingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        // The component types are registered before the nodes are instantiated, because the JSON
        // below names them by type.
        engine::RegisterRenderComponents();
        QVTPC::RegisterEnvironmentComponents();
        loop = std::make_unique<engine::GameLoop>(*scene);
        camera = scene->CreateNode("Camera");
        cam = &camera->AddComponent<engine::MainCamera>();
        camera->SetPosition({10, 2, -5});
        // The light is a child turned 90 degrees about x, so it points straight down while the
        // pivot has no turn. The lighting component turns the pivot, and the light follows as its
        // child.
        sun = scene->Instantiate(json::parse(R"({"name": "Sun",
            "components": [{"type": "LightingByGlobalTime", "_fogColorMax": [0.6, 0.8, 1.0]}],
            "children": [{"name": "SunLight", "rotation": [90, 0, 0],
                          "components": [{"type": "Light", "intensity": 1.2}]}]})"));
        sky = scene->Instantiate(json::parse(R"({"name": "Sky", "components": [{"type": "SkyDome"}, {"type": "SkyController"}]})"));
        lighting = sun->GetComponent<LightingByGlobalTime>();
        light = sun->GetComponentInChildren<engine::Light>();
        // The handler keeps a pointer to this fixture, so its token is stored and TearDown takes
        // it off the static event before the fixture goes.
        token = LightingByGlobalTime::OnSunMultiplierChanged.Subscribe([this](float m) { raised.push_back(m); });
    }
    void TearDown() override {
        LightingByGlobalTime::OnSunMultiplierChanged.Unsubscribe(token);
        // The loop was built on a reference to the scene, so it is dropped first and does not
        // outlive what it refers to.
        loop.reset();
        scene.reset();
        Reset();
    }
    // This state is static and would carry over from one test to the next: a flag timer left
    // running or a drag callback left set would change the flag speeds measured later.
    static void Reset() {
        GameGlobalTimer::Reset();
        engine::Time::Reset();
        engine::RenderSettings::ResetActive();
        engine::QualitySettings::Reset();
        engine::Shader::ClearGlobals();
        QVTPC::FlagAnimation::timer = 0;
        QVTPC::FlagAnimation::StartBtnDragTime = nullptr;
    }
    void Run(double seconds) {
        // Time is turned into whole frames of 1/30 s, and the 0.5 rounds to the nearest: 0.1 s is
        // 3 frames, 2.1 s is 63. The cast alone would cut a product such as 2.9999 down to 2.
        for (int i = 0; i < static_cast<int>(seconds * 30 + 0.5); ++i) loop->RunFrame(1.0f / 30);
    }
    std::unique_ptr<engine::Scene> scene = std::make_unique<engine::Scene>("world");
    std::unique_ptr<engine::GameLoop> loop;
    engine::Node *camera = nullptr, *sun = nullptr, *sky = nullptr;
    engine::MainCamera* cam = nullptr;
    LightingByGlobalTime* lighting = nullptr;
    engine::Light* light = nullptr;
    // The multipliers raised on the event, in order. Tests read the last one as the current
    // daylight and the size as the number of raises so far.
    std::vector<float> raised;
    std::uint64_t token = 0;
};

TEST_F(LightingTest, NoonIsFullDaylightAndTheNightIsDark) {
    GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, 12, 0));
    Run(0.1);
    // The JSON of the sun gives no biases, so the values expected here are set by code, within the
    // first three frames.
    EXPECT_FLOAT_EQ(light->shadowBias, 0.33f);
    EXPECT_FLOAT_EQ(light->shadowNormalBias, 0.9f);
    EXPECT_EQ(engine::RenderSettings::Active().fogStartDistance, 0.0f);
    EXPECT_EQ(engine::RenderSettings::Active().fogEndDistance, 150.0f);
    Run(2.1);  // the turn to noon and the next check
    EXPECT_NEAR(PitchOf(sun->rotation()), 0, 0.5f);
    ASSERT_FALSE(raised.empty());
    EXPECT_FLOAT_EQ(raised.back(), 1.0f);
    EXPECT_FLOAT_EQ(light->intensity, 1.2f);
    const engine::Color fog = engine::RenderSettings::Active().fogColor;
    // At factor 1 the fog is _fogColorMax itself, 0.6 in red and 1.0 in blue.
    EXPECT_FLOAT_EQ(fog.r, 0.6f);
    EXPECT_FLOAT_EQ(fog.b, 1.0f);
    // The background colour is optional, so the test stops here if it is not set, before the next
    // line reads through it.
    ASSERT_TRUE(cam->backgroundColor);
    EXPECT_EQ(*cam->backgroundColor, fog);
    EXPECT_EQ(sky->GetComponent<engine::SkyDome>()->color, (engine::Color{1, 1, 1, 1}));

    // The frame draws with the sun light's pose and the camera's background.
    const engine::RenderSettings frame = engine::RenderSettings::ForFrame();
    EXPECT_FLOAT_EQ(frame.lightIntensity, 1.2f);
    // The pivot stands at 0 and the child adds 90 degrees about x, which takes forward (0, 0, 1)
    // to (0, -1, 0).
    EXPECT_LT((frame.lightRotation * Vector3::forward()).y, -0.99f) << "the noon sun shines straight down";
    EXPECT_TRUE(frame.sky);

    GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, 22, 0));
    Run(2.0);
    // A standing clock raises no new multiplier, so the clock moves on one minute to bring another
    // once the pivot has turned into the night. 22:01 is ten hours and a minute past noon: 150 +
    // 0.25 = 150.25 degrees. The up vector is then at -0.868, well below -0.35, so the factor is
    // 0.
    GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, 22, 1));
    Run(2.0);
    EXPECT_NEAR(PitchOf(sun->rotation()), 150.25f, 0.5f);
    EXPECT_FLOAT_EQ(raised.back(), 0.0f);
    EXPECT_FLOAT_EQ(light->intensity, 0.0f);
    EXPECT_EQ(engine::RenderSettings::Active().fogColor, (engine::Color{0, 0, 0, 1}));
    EXPECT_EQ(sky->GetComponent<engine::SkyDome>()->color, (engine::Color{0, 0, 0, 0}));
    EXPECT_LT(engine::RenderSettings::Active().ambientLight.g, 0.15f) << "the night is dim";
}

TEST_F(LightingTest, AStandingClockChangesNothingAndEachChangeTurnsOverTwoSeconds) {
    GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, 8, 0));
    Run(2.5);
    const std::size_t checks = raised.size();
    const Quaternion rest = sun->rotation();
    EXPECT_NEAR(PitchOf(rest), -60, 0.5f);
    Run(6);  // three checks of a clock that does not move (time scale 0 would do the same)
    EXPECT_EQ(raised.size(), checks);
    // The comparison is exact on purpose: while the clock stands, the pivot must not drift even by
    // a rounding error.
    EXPECT_EQ(sun->rotation(), rest);
    // Half-way through a turn the pivot is half-way.
    GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, 10, 0));  // -30 degrees
    // Changes are picked up on multiples of two seconds, so this finds the next one. After 8.5 s
    // of running, fmod gives 0.5 and the next is 10; running 1.5 + 1 s then ends one second into
    // the two-second turn.
    const float next = engine::Time::time() + 2.0f - std::fmod(engine::Time::time(), 2.0f);
    Run(next - engine::Time::time() + 1.0f);
    // Half-way from -60 to -30 is -45. The turn covers 15 degrees a second, half a degree a frame,
    // so the tolerance of 2 allows for about four frames.
    EXPECT_NEAR(PitchOf(sun->rotation()), -45, 2.0f);
}

TEST_F(LightingTest, TheSkyDomeRidesAboveTheCameraAndItsCloudsDrift) {
    auto* ctrl = sky->GetComponent<QVTPC::SkyController>();
    Run(1.0);
    EXPECT_EQ(sky->position(), (camera->position() + Vector3{0, 25, 0}));
    // The clouds drift once per fixed step, so the expected offset counts the loop's fixed steps
    // and not its frames.
    const float perStep = 0.005f * engine::Time::fixedDeltaTime();
    const float after = ctrl->_textOffsetX;
    EXPECT_NEAR(after, perStep * static_cast<float>(loop->fixedSteps()), 1e-5f);
    // Both offsets are put half a step below 1, so the very next fixed step carries them past it.
    // Two frames are longer than one fixed step, so at least one falls within the run.
    ctrl->_textOffsetX = ctrl->_textOffsetY = 1.0f - perStep / 2;
    Run(0.05);
    EXPECT_LT(ctrl->_textOffsetX, 0.01f) << "an offset beyond 1 comes back by 1";
    EXPECT_EQ(sky->GetComponent<engine::SkyDome>()->textureOffsetX, ctrl->_textOffsetX);
}

TEST_F(LightingTest, WindFlagsAndFlareFollowTheirInputs) {
    auto* wind = scene->Instantiate(json::parse(R"({"name": "Wind", "components": [{"type": "WindZoneRot"}]})"));
    // The flow has length 2 along +x, yet only its direction shows in the result: forward is the
    // unit vector (0.766, 0, 0.643).
    engine::Shader::SetGlobalFloat("_WaterLocalUvNX", 2);
    engine::Shader::SetGlobalFloat("_WaterLocalUvNZ", 0);
    Run(0.1);
    const Vector3 f = wind->forward();
    EXPECT_NEAR(f.x, std::cos(40 * 3.14159265f / 180), 1e-4f);
    EXPECT_NEAR(f.z, std::sin(40 * 3.14159265f / 180), 1e-4f) << "+x turned -40 degrees about up";

    // Two nodes are called Cloth, one directly under the flag at rest angle 30 and one under Pole
    // at 15. The different angles show which of them the animation took.
    const char* flag = R"({"name": "Flag", "components": [{"type": "FlagAnimation",
        "Bones": [{"BoneName": "Cloth", "Speed": 2, "Amplitude": 10}]}],
        "children": [{"name": "Cloth", "rotation": [0, 0, 30]}, {"name": "Pole", "children": [{"name": "Cloth", "rotation": [0, 0, 15]}]}]})";
    auto* f1 = scene->Instantiate(json::parse(flag));
    engine::Node* bone = f1->FindChild("Pole/Cloth");
    engine::Node* other = f1->FindChild("Cloth");
    Run(1.0);
    const float t = QVTPC::FlagAnimation::timer;
    EXPECT_NEAR(t, 1.0f, 1e-3f);
    // The wave is added to the bone's own rest angle: at a timer of 1 it is sin(2) * 10 + 15,
    // about 24.1 degrees.
    EXPECT_NEAR(bone->localEulerAngles().z, std::sin(t * 2) * 10 + 15, 1e-2f) << "the last bone of that name waves";
    EXPECT_NEAR(other->localEulerAngles().z, 30, 1e-3f);
    scene->Instantiate(json::parse(flag));  // a second flag: the shared timer runs twice as fast
    Run(1.0);
    EXPECT_NEAR(QVTPC::FlagAnimation::timer - t, 2.0f, 1e-3f);
    // The callback returns the present time on every call, so the touch counts as just made
    // through the whole run and the speed-up does not fade.
    QVTPC::FlagAnimation::StartBtnDragTime = [] { return engine::Time::unscaledTime(); };
    const float before = QVTPC::FlagAnimation::timer;
    Run(0.5);
    EXPECT_NEAR(QVTPC::FlagAnimation::timer - before, 2 * 4 * 0.5f, 0.3f) << "four times as fast after a touch";

    auto* flareNode = scene->Instantiate(json::parse(
        R"({"name": "Flare", "components": [{"type": "LensFlare"}, {"type": "FlareEffectController"}]})"));
    auto* flare = flareNode->GetComponent<engine::LensFlare>();
    EXPECT_FALSE(flare->enabled()) << "level 2 is not high quality";
    engine::QualitySettings::SetQualityLevel(3);
    // No frame is run between the level change and this check: the controller reacts to the change
    // itself.
    EXPECT_TRUE(flare->enabled());
    EXPECT_TRUE(engine::RenderSettings::ForFrame().lensFlare);
    engine::QualitySettings::SetQualityLevel(1);
    EXPECT_FALSE(flare->enabled());
    EXPECT_FALSE(engine::RenderSettings::ForFrame().lensFlare);
    // The flare is already off at level 1, so the later move to 4 is what tells: a controller
    // still listening would switch it on.
    flareNode->SetActive(false);
    engine::QualitySettings::SetQualityLevel(4);
    EXPECT_FALSE(flare->enabled()) << "a disabled controller no longer listens";
}

}  // namespace
