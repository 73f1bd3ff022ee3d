// The phone's on-screen controls, on the virtual input layer: a swipe area that turns
// finger motion into axes (the camera pad), a touch pad that turns the finger's offset
// into a stick, and virtual buttons. They read touches (the mouse stands in for a finger
// on the desktop) in screen pixels with the origin at the bottom left.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/records/Event.hpp"
#include "engine/input/Input.hpp"

namespace QVTPC {

struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(float px, float py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
};

enum class AxisOption { Both = 0, OnlyHorizontal = 1, OnlyVertical = 2 };

// Each frame the axes carry this frame's swipe distance in screen widths.
class MobileSwipeJoystick {
  public:
    AxisOption AxesToUse = AxisOption::Both;
    std::string HorizontalAxisName = "Horizontal", VerticalAxisName = "Vertical";
    float Delta[2] = {0, 0};
    Event<float, float> OnDragJoystick;
    ScreenRect area;

    void OnEnable();
    void OnDisable();
    void OnPointerDown(float x, float y);
    void OnDrag(float dx, float dy, float screenWidth);
    void OnPointerUp() { _pressed = false; }
    // Writes the axes and clears the delta (once per frame).
    void Update();
    // Feeds this frame's touches, then Update().
    void Feed(const std::vector<engine::Touch>& touches, float screenWidth);
    bool Pressed() const { return _pressed; }

  private:
    bool _pressed = false;
    int _finger = -1;
    float _pressPos[2] = {0, 0};
};

// A stick: the offset of the finger from the pad's centre (Absolute) or from where it
// pressed (Relative), or from its last position (Swipe), normalised and scaled per axis.
class QVTouchPad {
  public:
    enum class ControlStyle { Absolute = 0, Relative = 1, Swipe = 2 };
    AxisOption axesToUse = AxisOption::Both;
    ControlStyle controlStyle = ControlStyle::Relative;
    std::string horizontalAxisName = "Horizontal", verticalAxisName = "Vertical";
    float Xsensitivity = 1, Ysensitivity = 1;
    ScreenRect area;

    void Feed(const std::vector<engine::Touch>& touches);
    bool Pressed() const { return _finger >= 0; }
    float centerX() const { return _ref[0]; }
    float centerY() const { return _ref[1]; }
    float knobX() const { return _last[0]; }
    float knobY() const { return _last[1]; }

  private:
    void Write(float h, float v);
    int _finger = -1;
    float _ref[2] = {0, 0}, _last[2] = {0, 0};
};

// A virtual button: touch down presses all its names, touch up releases them.
class UniversalButtonHandler {
  public:
    std::string Name = "Cancel";  // space-separated names
    bool OnPCModeOnly = false;
    ScreenRect area;
    std::string label;
    static inline std::map<std::string, UniversalButtonHandler*> lockedKeys;

    void OnEnable();
    void OnDisable();
    void OnPointerDown();
    void OnPointerUp();
    void Feed(const std::vector<engine::Touch>& touches);
    bool Held() const { return _held; }
    std::vector<std::string> Names() const;

  private:
    bool _held = false;
    int _finger = -1;
};

}  // namespace QVTPC
