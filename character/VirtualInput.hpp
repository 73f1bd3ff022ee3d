// The virtual input layer the player's brain reads: named axes and buttons that on-screen
// widgets (the swipe joystick, the virtual buttons, a camera pad) and the command channel
// write, on top of the hardware keyboard and mouse bindings of the same names.
//
// An axis reads the registered virtual value when one is registered and not zero, else
// the hardware axis. A button is held while its virtual state or its hardware binding
// is; "pressed this frame" and "released this frame" hold for exactly one frame. Frames
// are the engine's frame counter: events written between two frames show in the next
// one, so a tap (down, then up) is seen as pressed in one frame and released in the one
// after, as a keyboard press would be.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace QVTPC {

class VirtualInput {
  public:
    // The axis and button names the player's brain and the camera read.
    static const std::vector<std::string>& AxisNames();
    static const std::vector<std::string>& ButtonNames();
    static bool IsAxisName(std::string_view name);
    static bool IsButtonName(std::string_view name);

    // ---- axes ----
    static void RegisterAxis(std::string_view name);
    static void UnRegisterAxis(std::string_view name);
    static bool AxisExists(std::string_view name);
    // Registers the axis when needed. Non-finite values are ignored.
    static void SetAxis(std::string_view name, float value);
    static float VirtualAxisValue(std::string_view name);
    static float GetAxis(std::string_view name);

    // ---- buttons ----
    static void SetButtonDown(std::string_view name);
    static void SetButtonUp(std::string_view name);
    // Down now and up in the next frame.
    static void Tap(std::string_view name);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static bool VirtualButtonHeld(std::string_view name);

    // Whether hardware bindings are read as well (the window: yes; headless: there is no
    // keyboard, but reading it does no harm).
    static inline bool UseHardware = true;

    static void Reset();

  private:
    struct Button {
        bool held = false;
        bool pendingDown = false, pendingUp = false, pendingTapUp = false;
        std::int64_t downFrame = -1, upFrame = -1;
    };
    static void Advance();
    static Button* Find(std::string_view name);
    static inline std::map<std::string, float, std::less<>> axes_;
    static inline std::map<std::string, Button, std::less<>> buttons_;
    static inline std::int64_t frame_ = -1;
};

// Owners that need the pointer (system dialogs, big messages); while any is listed the
// player's brain ignores input and the window shows and frees the cursor.
class MouseCursorHider {
  public:
    static void AddBlocker(const void* owner);
    static void RemoveBlocker(const void* owner);
    static bool HasBlockers() { return !blockers.empty(); }
    static inline std::vector<const void*> blockers;
};

}  // namespace QVTPC
