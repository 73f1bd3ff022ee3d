// The on-screen controls worked with the mouse standing in for a finger: the stick pad,
// the camera's swipe pad and a virtual button write the virtual input layer.
#include <gtest/gtest.h>

#include "character/TouchControls.hpp"
#include "character/VirtualInput.hpp"
#include "engine/input/Input.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"

using namespace QVTPC;
using engine::Input;

class TouchControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Input::Reset();
        Input::SetScreenSize(1000, 500);
        VirtualInput::Reset();
        UniversalButtonHandler::lockedKeys.clear();
        // The camera pad writes the camera axes, as in the window.
        swipe.HorizontalAxisName = "Mouse X";
        swipe.VerticalAxisName = "Mouse Y";
    }
    void TearDown() override {
        Input::Reset();
        VirtualInput::Reset();
        UniversalButtonHandler::lockedKeys.clear();
    }
    // One frame: the window's events, then every control reads this frame's touches.
    void Frame() {
        loop.RunFrame(1.0f / 60.0f);  // the engine's frame count
        Input::NewFrame(1.0f / 60.0f);
        pad.Feed(Input::touches());
        swipe.Feed(Input::touches(), 1000.0f);
        button.Feed(Input::touches());
    }
    // Window pixels have the origin at the top left.
    void Press(float x, float yFromBottom) {
        Input::OnMouseMove(x, 500 - yFromBottom);
        Input::OnMouseButton(0, true);
    }
    void Move(float x, float yFromBottom) {
        const engine::Vector3 was = Input::mousePosition();
        Input::OnMouseMove(x, 500 - yFromBottom);
        Input::OnMouseDelta(x - was.x, -(yFromBottom - was.y));
    }
    void Release() { Input::OnMouseButton(0, false); }

    engine::Scene scene{"touch-test"};
    engine::GameLoop loop{scene};
    QVTouchPad pad;
    MobileSwipeJoystick swipe;
    UniversalButtonHandler button;
};

TEST_F(TouchControlsTest, StickPadWritesTheDirectionFromWhereTheFingerPressedAndZeroOnRelease) {
    pad.area = {0, 0, 300, 250};
    Press(100, 100);
    Frame();
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0.0f);
    Move(160, 100);  // to the right
    Frame();
    EXPECT_NEAR(VirtualInput::VirtualAxisValue("Horizontal"), 1.0f, 1e-4f);
    EXPECT_NEAR(VirtualInput::VirtualAxisValue("Vertical"), 0.0f, 1e-4f);
    Move(100, 160);  // straight up the screen: forward
    Frame();
    EXPECT_NEAR(VirtualInput::VirtualAxisValue("Vertical"), 1.0f, 1e-4f);
    Release();
    Frame();
    EXPECT_EQ(VirtualInput::VirtualAxisValue("Horizontal"), 0.0f);
    EXPECT_EQ(VirtualInput::VirtualAxisValue("Vertical"), 0.0f);
    // A press outside the pad does not move the hero.
    Press(600, 100);
    Move(700, 100);
    Frame();
    Frame();
    EXPECT_EQ(VirtualInput::VirtualAxisValue("Horizontal"), 0.0f);
}

TEST_F(TouchControlsTest, SwipePadCarriesThisFramesDistanceInScreenWidths) {
    swipe.area = {400, 250, 400, 200};
    swipe.OnEnable();
    EXPECT_TRUE(VirtualInput::AxisExists("Mouse X"));
    Press(500, 300);
    Frame();
    Move(600, 350);
    Frame();
    EXPECT_NEAR(VirtualInput::GetAxis("Mouse X"), 0.1f, 1e-4f);
    EXPECT_NEAR(VirtualInput::GetAxis("Mouse Y"), 0.05f, 1e-4f) << "both divided by the width";
    Frame();  // the finger rests
    EXPECT_EQ(VirtualInput::GetAxis("Mouse X"), 0.0f);
    Release();
    Frame();
}

TEST_F(TouchControlsTest, ButtonPressesItsNamesWhileTheFingerIsDownAndOwnsThem) {
    button.Name = "Fire1 Jump";
    button.area = {900, 100, 80, 80};
    button.OnEnable();
    EXPECT_EQ(UniversalButtonHandler::lockedKeys.at("Jump"), &button);
    Press(940, 140);
    Frame();
    Frame();  // the virtual layer shows it in the frame after the touch
    EXPECT_TRUE(VirtualInput::VirtualButtonHeld("Fire1"));
    EXPECT_TRUE(VirtualInput::VirtualButtonHeld("Jump"));
    Release();
    Frame();
    EXPECT_FALSE(button.Held());
    button.OnDisable();
    EXPECT_TRUE(UniversalButtonHandler::lockedKeys.empty());
}
