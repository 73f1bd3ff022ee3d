// The sky dome and the sun's flare drawn offscreen and read back: a daylit dome is bright
// and blue above the horizon, a night dome is dark, the sun's disc shows where the light
// comes from, and the flare adds light only while the sun is in view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/render/RenderSettings.hpp"
#include "engine/window/GlRenderer.hpp"
#include "engine/window/Screenshot.hpp"
#include "engine/window/Window.hpp"

namespace engine {
namespace {

class SkyRender : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.hidden = true;
        o.vsync = false;
        std::string why;
        window_ = Window::Open(o, why);
        ASSERT_TRUE(window_) << why;
        renderer_ = std::make_unique<GlRenderer>();
        s_.sky = true;
        s_.fog = true;
        s_.fogColor = {0.6f, 0.7f, 0.8f, 1};
        s_.background = s_.fogColor;
        s_.lightRotation = Quaternion::Euler(30, 0, 0);  // shining along +z, 30 degrees down
    }
    void TearDown() override {
        renderer_.reset();
        window_.reset();
    }
    Image Draw(bool flare = false) {
        renderer_->BeginFrame(camera_, s_, kWidth, kHeight);
        if (flare) renderer_->FinishFrame();
        return ReadFrameBuffer(kWidth, kHeight);
    }
    static double Mean(const Image& img, int channel) {
        double sum = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) sum += img.at(x, y)[channel];
        return sum / (img.width * img.height);
    }
    static constexpr int kWidth = 96, kHeight = 64;
    std::unique_ptr<Window> window_;
    std::unique_ptr<GlRenderer> renderer_;
    Camera camera_;
    RenderSettings s_;
};

TEST_F(SkyRender, DaylitSkyIsBrightAndBlueAndTheNightSkyDark) {
    camera_.rotation = Quaternion::Euler(-35, 180, 0);  // up and away from the sun
    s_.skyColor = Color::white();
    const Image day = Draw();
    EXPECT_GT(Mean(day, 2), 150) << "a bright sky";
    EXPECT_GT(Mean(day, 2), Mean(day, 0) + 20) << "and a blue one";
    s_.skyColor = {0, 0, 0, 0};
    s_.fogColor = s_.background = Color::black();
    s_.lightIntensity = 0;
    const Image night = Draw();
    EXPECT_LT(Mean(night, 0) + Mean(night, 1) + Mean(night, 2), 30) << "the night sky is dark";
}

TEST_F(SkyRender, TheSunsDiscShowsWhereTheLightComesFromAndTheFlareOnlyWithTheSunInView) {
    // Looking straight at the sun: the light travels along +z tilted down 30, so the sun is
    // behind-up: the camera turns round and up by 30 degrees to face it.
    camera_.rotation = Quaternion::Euler(-30, 180, 0);
    s_.skyColor = {0.3f, 0.3f, 0.3f, 0.3f};
    const Image toward = Draw();
    const std::uint8_t* centre = toward.at(kWidth / 2, kHeight / 2);
    EXPECT_GT(centre[0], 230);
    EXPECT_GT(centre[1], 220) << "the sun's disc is near white";
    s_.lensFlare = true;
    const double withFlare = Mean(Draw(true), 1);
    EXPECT_GT(withFlare, Mean(toward, 1) + 3) << "the flare adds light";

    camera_.rotation = Quaternion::Euler(-10, 0, 0);  // the sun behind the camera
    const double away = Mean(Draw(false), 1);
    EXPECT_NEAR(Mean(Draw(true), 1), away, 0.5) << "no flare without the sun in view";
}

}  // namespace
}  // namespace engine
