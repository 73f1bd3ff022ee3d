// Key state with frame edges, smoothed virtual axes and the mouse-driven touch.
#include "engine/input/Input.hpp"

#include <cmath>
#include <stdexcept>

#include "engine/math/Mathf.hpp"

namespace engine {
namespace {

// Collects input events as they arrive and presents them as a state that stays fixed for a frame.
// The On... handlers write only live and pending values; NewFrame moves these into the frame's
// snapshot, then advances the smoothed axes and the mouse-driven touch from it. Queries read the
// snapshot, so an event delivered after NewFrame shows up in the next frame. Everything lives in
// one shared State, and positions are flipped from a top-left to a bottom-left origin using the
// height given to SetScreenSize.
std::size_t Index(KeyCode key) {
    return static_cast<std::size_t>(key);
}

// Guards each index made from a caller's key; for a key that fails, handlers do nothing and
// queries answer false.
bool Valid(KeyCode key) {
    return key != KeyCode::None && Index(key) < kKeyCodeCount;
}

// Leaves gravity, sensitivity and snap at InputAxis's own defaults, which Button then overrides.
InputAxis KeyPair(std::string name, KeyCode neg, KeyCode pos, KeyCode altNeg, KeyCode altPos) {
    InputAxis a;
    a.name = std::move(name);
    a.negativeButton = neg;
    a.positiveButton = pos;
    a.altNegativeButton = altNeg;
    a.altPositiveButton = altPos;
    return a;
}

InputAxis Button(std::string name, KeyCode key, KeyCode alt = KeyCode::None) {
    InputAxis a = KeyPair(std::move(name), KeyCode::None, key, KeyCode::None, alt);
    // Rates this high make the axis jump: at a dt of 0.016 the allowed step is 16, far more than
    // the 0 to 1 range.
    a.gravity = 1000;
    a.sensitivity = 1000;
    a.snap = false;
    return a;
}

InputAxis Mouse(std::string name, InputAxis::MouseAxis axis) {
    InputAxis a;
    a.name = std::move(name);
    a.type = InputAxis::Type::MouseMovement;
    a.mouseAxis = axis;
    a.gravity = 0;
    // Scales the raw movement, so a delta of 30 reads as 3. Gravity has no effect here, because
    // NewFrame does not smooth mouse axes.
    a.sensitivity = 0.1f;
    a.snap = false;
    return a;
}

}  // namespace

Input::State& Input::state() {
    static State s;
    return s;
}

std::vector<InputAxis> Input::DefaultAxes() {
    using K = KeyCode;
    return {
        KeyPair("Horizontal", K::A, K::D, K::LeftArrow, K::RightArrow),
        KeyPair("Vertical", K::S, K::W, K::DownArrow, K::UpArrow),
        Button("Fire1", K::LeftControl, K::Mouse0),
        Button("Fire2", K::LeftAlt, K::Mouse1),
        Button("Fire3", K::LeftShift, K::Mouse2),
        Button("Jump", K::Space),
        Mouse("Mouse X", InputAxis::MouseAxis::X),
        Mouse("Mouse Y", InputAxis::MouseAxis::Y),
        Mouse("Mouse ScrollWheel", InputAxis::MouseAxis::Wheel),
        Button("Submit", K::Return, K::KeypadEnter),
        Button("Cancel", K::Escape),
    };
}

void Input::SetAxes(std::vector<InputAxis> axes) {
    State& s = state();
    s.axes = std::move(axes);
    // smoothed runs parallel to axes by index, so both must be replaced together; every axis
    // restarts from 0.
    s.smoothed.assign(s.axes.size(), 0.0f);
}

// Returns everything to State's initial values, including axes, screen size and events still
// pending.
void Input::Reset() {
    state() = State{};
}

void Input::OnKey(KeyCode key, bool pressed) {
    if (!Valid(key)) return;
    State& s = state();
    const std::size_t i = Index(key);
    if (pressed == s.live[i]) return;  // auto-repeat, or an up we never saw go down
    // The edge is recorded apart from the live state, so a key tapped between two frames still
    // reports down and up in the next one, though it is never seen as held.
    s.live[i] = pressed;
    (pressed ? s.pendingDown : s.pendingUp)[i] = true;
}

void Input::OnMouseMove(float x, float y) {
    state().livePointer = {x, y, 0};
}

void Input::OnMouseDelta(float dx, float dy) {
    State& s = state();
    // Several movements may arrive within a frame, so they add up; the pointer position just takes
    // the latest value.
    s.pendingDelta.x += dx;
    s.pendingDelta.y += dy;
}

void Input::OnMouseWheel(float dy) {
    state().pendingWheel += dy;
}

void Input::OnText(std::string_view utf8) {
    state().pendingText.append(utf8);
}

void Input::ReleaseAll() {
    State& s = state();
    // Going through OnKey gives every held key a regular up edge, visible after the next NewFrame.
    for (std::size_t i = 0; i < kKeyCodeCount; ++i)
        if (s.live[i]) OnKey(static_cast<KeyCode>(i), false);
}

void Input::SetScreenSize(int width, int height) {
    state().screenWidth = width;
    state().screenHeight = height;
}

// The snapshot has to be complete before the axes and the touch are updated, since RawValue and
// UpdateTouch read held, down and delta from it.
void Input::NewFrame(float dt) {
    State& s = state();
    s.down = s.pendingDown;
    s.up = s.pendingUp;
    s.held = s.live;
    s.pendingDown.reset();
    s.pendingUp.reset();
    s.delta = s.pendingDelta;
    s.pendingDelta = Vector3::zero();
    s.wheel = s.pendingWheel;
    s.pendingWheel = 0;
    s.frameText = std::move(s.pendingText);
    // A moved-from string has unspecified content, so it is cleared before new text is appended.
    s.pendingText.clear();
    s.pointer = s.livePointer;

    // A negative dt would make the smoothing steps below negative.
    dt = std::max(dt, 0.0f);
    for (std::size_t i = 0; i < s.axes.size(); ++i) {
        const InputAxis& a = s.axes[i];
        if (a.type != InputAxis::Type::KeyOrMouseButton) continue;
        float& v = s.smoothed[i];
        const float target = RawValue(a);
        if (target != 0) {
            // With snap, a reversal starts from 0: at -0.6 with target 1, sensitivity 3 and dt
            // 0.02, the value drops to 0 and then rises by at most 0.06.
            if (a.snap && v * target < 0) v = 0;
            v = Mathf::MoveTowards(v, target, a.sensitivity * dt);
        } else {
            // Reached with no key held, and also when opposite keys cancel out.
            v = Mathf::MoveTowards(v, 0, a.gravity * dt);
        }
    }
    UpdateTouch();
}

// Runs one touch through Began, Moved or Stationary, and Ended, following the left mouse button.
// Called at the end of NewFrame, it makes one step per frame.
void Input::UpdateTouch() {
    State& s = state();
    const std::size_t left = Index(KeyCode::Mouse0);
    Vector3 screenDelta{s.delta.x, -s.delta.y, 0};
    // Turning the emulation off drops a running touch at once, without an Ended phase.
    if (!s.touchFromMouse) {
        s.touches.clear();
        s.touchActive = false;
        return;
    }
    // An ended touch stays readable for exactly one frame and is removed here on the next.
    if (!s.touches.empty() &&
        (s.touches[0].phase == TouchPhase::Ended || s.touches[0].phase == TouchPhase::Canceled))
        s.touches.clear();
    Touch t;
    t.position = ToScreen(s.pointer);
    t.deltaPosition = screenDelta;
    if (s.down[left] && !s.touchActive) {
        // A click that also ended within this frame still begins here and ends next frame.
        t.phase = TouchPhase::Began;
        t.deltaPosition = Vector3::zero();
        s.touchActive = true;
        s.touches = {t};
        return;
    }
    if (!s.touchActive) return;
    // Tests held and not the up edge, so a click that began and ended within one frame, whose up
    // edge has passed, still gets its Ended.
    if (!s.held[left]) {
        t.phase = TouchPhase::Ended;
        s.touchActive = false;
    } else {
        t.phase = screenDelta.sqrMagnitude() > 0 ? TouchPhase::Moved : TouchPhase::Stationary;
    }
    s.touches = {t};
}

bool Input::GetKey(KeyCode key) {
    return Valid(key) && state().held[Index(key)];
}

bool Input::GetKeyDown(KeyCode key) {
    return Valid(key) && state().down[Index(key)];
}

bool Input::GetKeyUp(KeyCode key) {
    return Valid(key) && state().up[Index(key)];
}

bool Input::anyKey() {
    return state().held.any();
}

bool Input::anyKeyDown() {
    return state().down.any();
}

// Value without smoothing, from this frame's snapshot. A main key and its alternative count once,
// and opposite directions held together give 0.
float Input::RawValue(const InputAxis& a) {
    const State& s = state();
    float v = 0;
    if (a.type == InputAxis::Type::MouseMovement) {
        switch (a.mouseAxis) {
            case InputAxis::MouseAxis::X:
                v = s.delta.x;
                break;
            case InputAxis::MouseAxis::Y:
                // The stored delta grows downwards, while the axis is positive upwards.
                v = -s.delta.y;
                break;
            case InputAxis::MouseAxis::Wheel:
                v = s.wheel;
                break;
        }
        v *= a.sensitivity;
    } else {
        auto held = [&](KeyCode k) { return Valid(k) && s.held[Index(k)]; };
        if (held(a.positiveButton) || held(a.altPositiveButton)) v += 1;
        if (held(a.negativeButton) || held(a.altNegativeButton)) v -= 1;
    }
    return a.invert ? -v : v;
}

float Input::GetAxis(std::string_view name) {
    const State& s = state();
    bool found = false;
    float best = 0;
    for (std::size_t i = 0; i < s.axes.size(); ++i) {
        const InputAxis& a = s.axes[i];
        if (a.name != name) continue;
        found = true;
        const float v = a.type == InputAxis::Type::MouseMovement ? RawValue(a) : s.smoothed[i];
        // Several axes may share a name; the one furthest from 0 wins, and on a tie the earlier
        // one, because the comparison is strict.
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    // An unknown name throws, which sets a misspelling apart from an axis at rest.
    if (!found) throw std::invalid_argument("Input axis \"" + std::string(name) + "\" is not set up");
    return best;
}

float Input::GetAxisRaw(std::string_view name) {
    const State& s = state();
    bool found = false;
    float best = 0;
    for (const InputAxis& a : s.axes) {
        if (a.name != name) continue;
        found = true;
        const float v = RawValue(a);
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    if (!found) throw std::invalid_argument("Input axis \"" + std::string(name) + "\" is not set up");
    return best;
}

// Looks only at the positive keys: with the default axes, "Horizontal" used as a button answers to
// D and the right arrow, not to A.
bool Input::AnyOf(std::string_view name, const Keys& keys) {
    bool found = false;
    bool any = false;
    for (const InputAxis& a : state().axes) {
        if (a.name != name) continue;
        found = true;
        for (KeyCode k : {a.positiveButton, a.altPositiveButton})
            if (Valid(k) && keys[Index(k)]) any = true;
    }
    if (!found) throw std::invalid_argument("Input button \"" + std::string(name) + "\" is not set up");
    return any;
}

bool Input::GetButton(std::string_view name) {
    return AnyOf(name, state().held);
}

bool Input::GetButtonDown(std::string_view name) {
    return AnyOf(name, state().down);
}

// Any one of the button's keys going up is enough, even while its alternative is still held.
bool Input::GetButtonUp(std::string_view name) {
    return AnyOf(name, state().up);
}

Vector3 Input::ToScreen(const Vector3& topLeft) {
    const State& s = state();
    // With a height of 720, a pointer 20 below the top edge becomes y = 700.
    return {topLeft.x, static_cast<float>(s.screenHeight) - topLeft.y, 0};
}

Vector3 Input::mousePosition() {
    return ToScreen(state().pointer);
}

Vector3 Input::mouseScrollDelta() {
    return {0, state().wheel, 0};
}

Vector3 Input::mouseDelta() {
    const State& s = state();
    // A movement only needs its y sign turned; the screen height plays no part.
    return {s.delta.x, -s.delta.y, 0};
}

// The reference points into the list that UpdateTouch rewrites, so copy the touch to keep it
// beyond the frame. UpdateTouch stores at most one, at index 0.
const Touch& Input::GetTouch(int index) {
    const auto& t = state().touches;
    if (index < 0 || static_cast<std::size_t>(index) >= t.size())
        throw std::out_of_range("Input::GetTouch: no touch " + std::to_string(index));
    return t[static_cast<std::size_t>(index)];
}

}  // namespace engine
