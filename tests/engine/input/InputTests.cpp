// Virtual axes and buttons over injected key and mouse events, across frames.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/input/Input.hpp"

namespace engine {
namespace {

// Feeds raw key and mouse events to Input and checks what the game reads from it. The On... calls
// only collect events; Frame passes them on through Input::NewFrame, and the queries then describe
// that frame until the next one. A test therefore goes event, Frame, query, and edges such as down
// and up last a single frame. Input is static, so the fixture resets it on both sides, and the 800
// by 600 screen set there is what mouse heights are flipped against.
class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Input::Reset();
        Input::SetScreenSize(800, 600);
    }
    void TearDown() override { Input::Reset(); }
    // The step matters to smoothed axes, which move by a rate times dt; keys and edges do not
    // depend on it.
    static void Frame(float dt = 1.0f / 60.0f) { Input::NewFrame(dt); }
};

struct ButtonCase {
    const char* button;
    KeyCode key;
};

TEST_F(InputTest, EveryDefaultButtonFollowsItsKeysWithOneFrameEdges) {
    const ButtonCase cases[] = {
        {"Fire1", KeyCode::Mouse0},       {"Fire1", KeyCode::LeftControl}, {"Fire2", KeyCode::Mouse1},
        {"Fire3", KeyCode::LeftShift},    {"Jump", KeyCode::Space},        {"Submit", KeyCode::Return},
        {"Submit", KeyCode::KeypadEnter}, {"Cancel", KeyCode::Escape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " / " + std::string(KeyName(c.key)));
        // Starting clean in each row shows that the one key works the button alone, as with the
        // two bindings of Fire1.
        Input::Reset();
        Input::OnKey(c.key, true);
        EXPECT_FALSE(Input::GetButton(c.button)) << "events apply only at the next frame";
        Frame();
        EXPECT_TRUE(Input::GetButton(c.button));
        EXPECT_TRUE(Input::GetButtonDown(c.button));
        EXPECT_FALSE(Input::GetButtonUp(c.button));
        Input::OnKey(c.key, true);  // auto-repeat is not a new press
        Frame();
        EXPECT_TRUE(Input::GetButton(c.button));
        EXPECT_FALSE(Input::GetButtonDown(c.button));
        Input::OnKey(c.key, false);
        Frame();
        EXPECT_FALSE(Input::GetButton(c.button));
        EXPECT_TRUE(Input::GetButtonUp(c.button));
        // A further frame without events must clear the up edge.
        Frame();
        EXPECT_FALSE(Input::GetButtonUp(c.button));
    }
}

TEST_F(InputTest, TapBetweenTwoFramesIsStillSeenDownAndUp) {
    Input::OnKey(KeyCode::Space, true);
    Input::OnKey(KeyCode::Space, false);
    // Both events fall in one frame, so both edges show at once while the held state is already
    // the final one, released. Looking only at the state between frames would lose the tap.
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    Frame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Space));
}

TEST_F(InputTest, ReleaseWithoutPressAndUnknownKeysAreIgnored) {
    // A release counts only for a key that was down, so no up edge appears. None and mouse button
    // 9 match no real key and must not set the any-key flags either.
    Input::OnKey(KeyCode::W, false);
    Input::OnKey(KeyCode::None, true);
    Input::OnMouseButton(9, true);
    Frame();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::W));
    EXPECT_FALSE(Input::anyKey());
    EXPECT_FALSE(Input::anyKeyDown());
}

// The sign is the full raw value expected while the key is held.
struct AxisCase {
    const char* axis;
    KeyCode key;
    float sign;
};

TEST_F(InputTest, MovementKeysDriveRawAndSmoothedAxes) {
    const AxisCase cases[] = {
        {"Horizontal", KeyCode::D, 1},
        {"Horizontal", KeyCode::A, -1},
        {"Horizontal", KeyCode::RightArrow, 1},
        {"Horizontal", KeyCode::LeftArrow, -1},
        {"Vertical", KeyCode::W, 1},
        {"Vertical", KeyCode::S, -1},
        {"Vertical", KeyCode::UpArrow, 1},
        {"Vertical", KeyCode::DownArrow, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.axis) + " / " + std::string(KeyName(c.key)));
        // Drops the smoothed value left by the previous row, which would otherwise shift the 0.3
        // below.
        Input::Reset();
        Input::OnKey(c.key, true);
        Frame(0.1f);
        EXPECT_FLOAT_EQ(Input::GetAxisRaw(c.axis), c.sign);
        // Sensitivity 3 per second: 0.3 after a tenth of a second, full after a third.
        EXPECT_NEAR(Input::GetAxis(c.axis), 0.3f * c.sign, 1e-5f);
        // 0.3 + 0.5 * 3 would be 1.8, so this also checks that the axis stops at 1.
        Frame(0.5f);
        EXPECT_FLOAT_EQ(Input::GetAxis(c.axis), c.sign);
        Input::OnKey(c.key, false);
        Frame(0.1f);
        EXPECT_FLOAT_EQ(Input::GetAxisRaw(c.axis), 0);
        EXPECT_NEAR(Input::GetAxis(c.axis), 0.7f * c.sign, 1e-5f);  // falls back by gravity
        // A second of gravity could take off 3, yet the axis must stop at 0 and not cross to the
        // other side.
        Frame(1.0f);
        EXPECT_FLOAT_EQ(Input::GetAxis(c.axis), 0);
    }
}

TEST_F(InputTest, OppositeKeysCancelAndReversingSnapsThroughZero) {
    Input::OnKey(KeyCode::D, true);
    Frame(1.0f);
    ASSERT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1);
    // With both keys held the raw value is 1 - 1 = 0, and the smoothed one falls back from 1 to
    // 0.7.
    Input::OnKey(KeyCode::A, true);
    Frame(0.1f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 0);
    // Now only A is held, against an axis at 0.7. Snapping gives 0 - 3 * 0.1 = -0.3; without it
    // the result would be 0.4.
    Input::OnKey(KeyCode::D, false);
    Frame(0.1f);
    // From about +0.7 the reversal starts at 0, not by gliding back through the middle.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.3f, 1e-5f);
}

TEST_F(InputTest, MouseMotionIsPerFrameWithYUp) {
    Input::OnMouseMove(100, 150);
    Input::OnMouseDelta(10, -4);
    // Motions within a frame add up: 10 + 5 = 15 and -4 - 2 = -6. Times 0.1 and with y flipped
    // they give 1.5 and 0.6, with no dt involved.
    Input::OnMouseDelta(5, -2);
    Input::OnMouseWheel(1);
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 1.5f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), 0.6f);  // moving up the screen is positive
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Mouse ScrollWheel"), 0.1f);
    // Events count y from the top and the game from the bottom: 600 - 150 = 450.
    EXPECT_EQ(Input::mousePosition(), (Vector3{100, 450, 0}));
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector3{0, 1, 0}));
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), 0);
    EXPECT_EQ(Input::mousePosition(), (Vector3{100, 450, 0})) << "the pointer stays where it was";
}

TEST_F(InputTest, UnknownAxisOrButtonIsAProgrammingError) {
    // A misspelt name has to throw, because a quiet 0 would look like an idle axis.
    EXPECT_THROW(Input::GetAxis("Horizontel"), std::invalid_argument);
    EXPECT_THROW(Input::GetAxisRaw("Nope"), std::invalid_argument);
    EXPECT_THROW(Input::GetButtonDown("Fire9"), std::invalid_argument);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

TEST_F(InputTest, LosingFocusReleasesEverythingHeld) {
    Input::OnKey(KeyCode::W, true);
    Input::OnMouseButton(1, true);
    Frame();
    // The releases arrive with the next frame and leave up edges, so code waiting for a key to
    // come up still sees it.
    Input::ReleaseAll();
    Frame();
    EXPECT_FALSE(Input::anyKey());
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
    EXPECT_TRUE(Input::GetMouseButtonUp(1));
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 0);
}

TEST_F(InputTest, LeftButtonIsTouchZeroThroughItsPhases) {
    // The pointer is placed before the press so that the touch begins there: y is 600 - 590 = 10.
    Input::OnMouseMove(10, 590);
    Input::OnMouseButton(0, true);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector3{10, 10, 0}));
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    Input::OnMouseMove(30, 580);
    Input::OnMouseDelta(20, -10);
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector3{20, 10, 0}));
    Input::OnMouseButton(0, false);
    // An ended touch is still listed for one frame; only the frame after that brings the count to
    // 0.
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);

    // A click inside one frame begins, then ends on the next.
    Input::OnMouseButton(0, true);
    // Press and release share a frame, but a touch has one phase at a time, so the end is held
    // over.
    Input::OnMouseButton(0, false);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);

    Input::SetSimulateTouchWithMouse(false);
    Input::OnMouseButton(0, true);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, CustomBindingsReplaceTheDefaults) {
    InputAxis fly;
    fly.name = "Fly";
    fly.positiveButton = KeyCode::E;
    fly.negativeButton = KeyCode::Q;
    fly.snap = false;
    fly.sensitivity = 10;
    Input::SetAxes({fly});
    EXPECT_THROW(Input::GetAxis("Horizontal"), std::invalid_argument);
    Input::OnKey(KeyCode::Q, true);
    Frame(0.05f);
    // Sensitivity 10 over 0.05 s moves the axis by 0.5, downwards because Q is the negative key.
    EXPECT_FLOAT_EQ(Input::GetAxis("Fly"), -0.5f);
    EXPECT_FALSE(Input::GetButton("Fly")) << "only positive keys hold a button";
    // Reset brings back the default bindings as well as clearing the keys.
    Input::Reset();
    EXPECT_NO_THROW(Input::GetAxis("Horizontal"));
}

TEST(KeyNames, RoundTripForEveryKey) {
    // Walking the indices relies on key codes running from 0 without gaps. Two keys sharing a name
    // would fail here, since parsing can return only one of them.
    for (std::size_t i = 0; i < kKeyCodeCount; ++i) {
        const auto key = static_cast<KeyCode>(i);
        const auto name = KeyName(key);
        ASSERT_FALSE(name.empty()) << i;
        EXPECT_EQ(ParseKeyName(name), key) << name;
    }
    EXPECT_FALSE(ParseKeyName("hyper"));
}

}  // namespace
}  // namespace engine
