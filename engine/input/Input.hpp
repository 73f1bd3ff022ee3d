// The game's input layer: physical keys and mouse buttons, and named virtual axes and
// buttons on top of them ("Horizontal", "Vertical", "Mouse X", "Fire1", "Jump",
// "Submit", "Cancel", ...). It knows nothing of windows: the window module (or a test)
// reports events with the On* calls, and NewFrame() turns what arrived since the last
// frame into this frame's state, so GetKeyDown / GetButtonUp are true for exactly one
// frame even when a key went down and up between two frames.
//
// Conventions: mousePosition is in pixels from the bottom-left corner of the screen (y
// up); "Mouse Y" is positive when the mouse moves up. With touch simulation on (the
// default), the left mouse button held down is touch 0.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/KeyCode.hpp"
#include "engine/math/Vector3.hpp"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector3 position;       // screen pixels, bottom-left origin (z = 0)
    Vector3 deltaPosition;  // since the last frame
    TouchPhase phase = TouchPhase::Began;
};

// One binding of a virtual axis. Several bindings may share a name; the axis reads the
// one with the largest magnitude and the button is held when any of them is.
struct InputAxis {
    enum class Type { KeyOrMouseButton, MouseMovement };
    enum class MouseAxis { X, Y, Wheel };

    std::string name;
    Type type = Type::KeyOrMouseButton;
    KeyCode negativeButton = KeyCode::None;
    KeyCode positiveButton = KeyCode::None;
    KeyCode altNegativeButton = KeyCode::None;
    KeyCode altPositiveButton = KeyCode::None;
    float gravity = 3;      // units per second back to 0 when no key is held
    float sensitivity = 3;  // units per second towards the target (keys); scale (mouse)
    bool snap = true;       // jump to 0 when the opposite direction is pressed
    bool invert = false;
    MouseAxis mouseAxis = MouseAxis::X;
};

class Input {
  public:
    // ---- events (from the window module or a test) ----
    static void OnKey(KeyCode key, bool pressed);
    static void OnMouseButton(int button, bool pressed) { OnKey(MouseButtonKey(button), pressed); }
    // Absolute pointer position in window pixels, top-left origin (as windows report it).
    static void OnMouseMove(float x, float y);
    // Relative motion in window pixels (y down), accumulated until the next frame.
    static void OnMouseDelta(float dx, float dy);
    static void OnMouseWheel(float dy);
    static void OnText(std::string_view utf8);
    // The window lost focus: every held key and button goes up.
    static void ReleaseAll();
    static void SetScreenSize(int width, int height);

    // ---- frame ----
    // Applies the events since the last call; `unscaledDeltaTime` moves smoothed axes.
    static void NewFrame(float unscaledDeltaTime);

    // ---- keys ----
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool GetMouseButton(int button) { return GetKey(MouseButtonKey(button)); }
    static bool GetMouseButtonDown(int button) { return GetKeyDown(MouseButtonKey(button)); }
    static bool GetMouseButtonUp(int button) { return GetKeyUp(MouseButtonKey(button)); }
    static bool anyKey();
    static bool anyKeyDown();
    static const std::string& inputString() { return state().frameText; }

    // ---- virtual axes and buttons; an unknown name throws std::invalid_argument ----
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);

    // ---- pointer ----
    static Vector3 mousePosition();
    static Vector3 mouseScrollDelta();  // (0, notches this frame, 0)
    static Vector3 mouseDelta();        // pixels this frame, y up
    static bool simulateTouchWithMouse() { return state().touchFromMouse; }
    static void SetSimulateTouchWithMouse(bool on) { state().touchFromMouse = on; }
    static int touchCount() { return static_cast<int>(state().touches.size()); }
    static const Touch& GetTouch(int index);  // throws std::out_of_range
    static const std::vector<Touch>& touches() { return state().touches; }

    // ---- bindings ----
    static const std::vector<InputAxis>& axes() { return state().axes; }
    static void SetAxes(std::vector<InputAxis> axes);
    static std::vector<InputAxis> DefaultAxes();

    // Forgets every key, event and smoothed value and restores the default bindings.
    static void Reset();

  private:
    using Keys = std::bitset<kKeyCodeCount>;
    struct State {
        Keys live, held, down, up, pendingDown, pendingUp;
        Vector3 livePointer, pointer;  // top-left origin
        Vector3 pendingDelta, delta;   // y down
        float pendingWheel = 0, wheel = 0;
        std::string pendingText, frameText;
        int screenWidth = 0, screenHeight = 0;
        std::vector<InputAxis> axes = DefaultAxes();
        std::vector<float> smoothed = std::vector<float>(axes.size(), 0.0f);
        bool touchFromMouse = true;
        bool touchActive = false;
        std::vector<Touch> touches;
    };
    static State& state();
    static float RawValue(const InputAxis& axis);
    static bool AnyOf(std::string_view name, const Keys& keys);
    static Vector3 ToScreen(const Vector3& topLeft);
    static void UpdateTouch();
};

}  // namespace engine
