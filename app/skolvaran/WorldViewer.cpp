// The window loop of the game: events, world step, drawing, overlay and console.
#include "app/skolvaran/WorldViewer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <ostream>
#include <sstream>

#include <SDL.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "app/draw/WorldDraw.hpp"
#include "app/skolvaran/GameApp.hpp"
#include "character/CameraController.hpp"
#include "character/TouchControls.hpp"
#include "character/UserController.hpp"
#include "character/VirtualInput.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/audio/AudioDevice.hpp"
#include "engine/input/Input.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/PrimitiveMesh.hpp"
#include "engine/render/RenderSettings.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/window/GlRenderer.hpp"
#include "engine/window/ImGuiLayer.hpp"
#include "engine/window/Screenshot.hpp"
#include "engine/window/UiPainter.hpp"
#include "engine/window/Window.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "environment/MenuMusic.hpp"
#include "game/GameCommands.hpp"
#include "engine/platform/Application.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "ui/CheatsController.hpp"
#include "engine/platform/Log.hpp"
#include "services/ReviewDialogController.hpp"
#include "ui/GameUI.hpp"
#include "ui/Screens.hpp"

namespace skolvaran {
namespace {

using Clock = std::chrono::steady_clock;

// Used twice: as the limiter's ceiling and, inverted, as the length handed to the first frame,
// which has no measured one yet.
constexpr double kFrameCap = 60.0;
constexpr float kPanSpeed = 12.0f;                          // metres per second of the movement keys
// At a sensitivity of 1 a drag of 100 pixels turns the debug camera by 30 degrees.
constexpr float kOrbitPerPixel = 0.3f;                      // degrees

// Where the camera looks: the player's body, or its record while it has none.
std::optional<engine::Vector3> PlayerPosition() {
    // Id 0 is the player in both lookups. With neither a body nor a record the result is empty,
    // and Steer then looks at the world's origin.
    if (engine::Node* body = QVTPC::ObjectsHandlers::Get(0)) return body->position();
    if (auto* player = QVTPC::TPCObjectsManager::Get(0)) return player->Position();
    return std::nullopt;
}

// The text behind the console window. RunCommand appends to it and Overlay shows it; the input
// buffer takes 255 bytes and the closing zero.
struct Console {
    std::deque<std::string> lines;
    char input[256] = {};
    bool scrollToEnd = false;

    void Add(std::string line) {
        lines.push_back(std::move(line));
        while (lines.size() > 500) lines.pop_front();
        // A one-shot request: Overlay scrolls down once and clears it, so a person can scroll back
        // up until the next line arrives.
        scrollToEnd = true;
    }
};

// Owns everything needed to draw and control one window session, and runs it a frame at a time. It
// keeps references to the options, window, game, interface and output stream, so all of those must
// outlive it. The buffer swap is left to the caller, because screenshots have to be read before
// it.
class Viewer {
  public:
    Viewer(const ViewerOptions& o, engine::Window& w, QVTPC::HeadlessGame& g, GameUI& ui, std::ostream& out)
        : opt_(o), window_(w), game_(g), ui_(ui), out_(out), imgui_(w) {
        // Starting view of the free debug camera; the third-person camera in play does not use
        // these values.
        rig_.yaw = 35;
        rig_.pitch = 22;
        rig_.distance = 14;
        if (opt_.touch) SetUpTouch();
        ui_.onQuit = [this] { window_.RequestClose(); };
        // The share button's picture is the next frame drawn.
        baseLogic::ShareButton::captureScreen = [this](const std::filesystem::path& file) {
            // Only the path is stored here. Frame writes the file after the overlay is drawn, so a
            // failed write ends as a log warning and cannot change this return value.
            pendingCapture_ = file;
            return true;
        };
        // Gives the interface a pixel position for a point in the world, with y counted down from
        // the top. In a 1280x720 window a viewport point (0.5, 0.5) becomes x = 1.5 / 2 * 1280 =
        // 960 and y = 0.5 / 2 * 720 = 180.
        ui_.worldToScreen = [this](const engine::Vector3& p) -> std::optional<ui::Vec2> {
            const engine::Vector3 d = p - camera_.position;
            // The dot product is the depth along the view direction. Points behind the near plane
            // must be dropped, since a perspective divide would mirror them back onto the screen.
            if (engine::Vector3::Dot(d, camera_.forward()) <= camera_.nearClipPlane) return std::nullopt;
            const float w = static_cast<float>(window_.drawableWidth()), h = static_cast<float>(window_.drawableHeight());
            // A window without height would divide by zero, so the aspect ratio falls back to 1.
            const engine::Vector3 v = camera_.WorldToViewport(p, h > 0 ? w / h : 1);
            return ui::Vec2{(v.x + 1) / 2 * w, (1 - v.y) / 2 * h};
        };
    }
    ~Viewer() {
        // The hooks capture this viewer, while the share button's is static and the interface
        // lives longer than the viewer. Left in place they would call into a destroyed object.
        baseLogic::ShareButton::captureScreen = nullptr;
        ui_.onQuit = nullptr;
        ui_.worldToScreen = nullptr;
    }

    // The screenshot a script line asked for, written after the frame is drawn.
    std::optional<std::filesystem::path> pendingShot;
    // The one the share button asked for.
    std::optional<std::filesystem::path> pendingCapture_;

    // The single path for script lines and for commands typed in the console: both are echoed,
    // answered on the output stream and counted when they fail.
    void RunCommand(const std::string& line) {
        nlohmann::json answer = game_.Execute(line);
        // Whatever bytes were typed or read, the console and the output stay valid text.
        const std::string text = QVTPC::HeadlessGame::AnswerText(answer);
        // A line that is valid UTF-8 is echoed as typed; any other goes through AnswerText first,
        // as the answer does.
        console_.Add("> " + (QVTPC::Utf8Problem(line).empty() ? line : QVTPC::HeadlessGame::AnswerText(line)));
        console_.Add(text);
        out_ << text << std::endl;
        // The count decides the exit code of the whole run, so a mistyped console command also
        // makes it end with kExitError.
        if (answer.contains("error")) ++errors_;
        world_.Invalidate();  // new-game and load build another scene
    }

    int errors() const { return errors_; }

    // One frame; false when the viewer should stop.
    bool Frame(double realDelta) {
        // Events come first because the input state of the frame is built from them. Touch
        // controls are fed before the world steps, so the step sees this frame's fingers, and the
        // camera is placed after the step, so it shows where things have moved to.
        if (!window_.PumpEvents()) return false;
        engine::Input::NewFrame(static_cast<float>(realDelta));
        if (engine::Input::GetKeyDown(engine::KeyCode::F2)) freeCamera_ = !freeCamera_;
        FeedTouch();
        LockCursor();
        // The fixed length makes a screenshot independent of how fast the machine draws. A
        // script's shot uses it too, for its own frame. Input and the frame rate display keep the
        // real time.
        const float dt = opt_.screenshot || pendingShot ? opt_.frameLength : static_cast<float>(realDelta);
        Interface();

        const auto t0 = Clock::now();
        // The world stands still behind the pause, the settings and the menus.
        if (engine::GameLoop* loop = game_.loop(); loop && !ui_.WorldPaused()) loop->RunFrame(dt);
        // The interface ticks even when the world is paused, otherwise the menus that pause it
        // would stand still as well.
        ui_.Tick(dt);
        menuMusic_.Update(game_.started(), dt);
        const auto t1 = Clock::now();

        // Must follow the world step: in play it copies the pose the camera node has after this
        // frame's movement.
        Steer(dt);
        const int w = window_.drawableWidth(), h = window_.drawableHeight();
        DrawWorld(w, h);
        const auto t2 = Clock::now();
        Overlay(realDelta);
        // Reading here, after the overlay and before the caller swaps buffers, puts the interface
        // into the picture. The request is cleared even when writing fails, so it is not tried
        // again on the next frame.
        if (pendingCapture_) {
            if (!WriteScreenshot(*pendingCapture_))
                engine::Debug::LogWarning("The screenshot to share could not be written");
            pendingCapture_.reset();
        }
        const auto t3 = Clock::now();

        simMs_ = Smooth(simMs_, std::chrono::duration<double, std::milli>(t1 - t0).count());
        // Covers camera, world and overlay, so the world drawing time measured below is a part of
        // this figure and must not be added to it.
        renderMs_ = Smooth(renderMs_, std::chrono::duration<double, std::milli>(t3 - t1).count());
        worldDrawMs_ = Smooth(worldDrawMs_, std::chrono::duration<double, std::milli>(t2 - t1).count());
        ++frames_;
        return true;
    }

    // Call it after the frame is drawn and before SwapBuffers; after a swap the contents of the
    // back buffer are no longer defined.
    bool WriteScreenshot(const std::filesystem::path& file) {
        return engine::WritePng(engine::ReadFrameBuffer(window_.drawableWidth(), window_.drawableHeight()),
                                file);
    }

    // The times are running averages that lean towards the latest frames, not totals, and are
    // rounded to three decimals: 1.23456 becomes 1.235.
    nlohmann::json Summary() const {
        return {{"frames", frames_},
                {"simulationMs", std::round(simMs_ * 1000) / 1000},
                {"worldDrawMs", std::round(worldDrawMs_ * 1000) / 1000},
                {"renderMs", std::round(renderMs_ * 1000) / 1000},
                {"draws", renderer_.stats().draws},
                {"triangles", renderer_.stats().triangles},
                {"shadowDraws", renderer_.stats().shadowDraws},
                {"particles", world_.effects().particles.size() + world_.effects().glowingParticles.size()},
                {"grassTriangles", world_.grassTriangles()}};
    }

  private:
    // Moving average with a tenth of the weight on the new sample: an average of 10 and a sample
    // of 20 give 11. Zero stands for "no sample yet", so the first one is taken whole instead of
    // creeping up from nothing.
    static double Smooth(double avg, double sample) { return avg == 0 ? sample : avg * 0.9 + sample * 0.1; }

    // Keys and the pointer for the game's screens; the back quote shows the console.
    void Interface() {
        using engine::Input;
        using engine::KeyCode;
        // Runs after LockCursor in the frame, so the cursor is released or held again one frame
        // after the console is toggled.
        if (Input::GetKeyDown(KeyCode::BackQuote)) showConsole_ = !showConsole_;
        // F1 opens and closes the developer console of a world scene.
        if (Input::GetKeyDown(KeyCode::F1) && ui_.game().started()) ui_.cheats().OnToggle();
        const std::pair<KeyCode, GameUI::Key> keys[] = {
            {KeyCode::Escape, GameUI::Key::Escape}, {KeyCode::I, GameUI::Key::Inventory},
            {KeyCode::Tab, GameUI::Key::Inventory}, {KeyCode::E, GameUI::Key::Use},
            {KeyCode::Return, GameUI::Key::Enter}};
        for (const auto& [code, key] : keys)
            if (Input::GetKeyDown(code)) ui_.OnKey(key);
        // The arrows walk the focus in the menus and move the camera in play.
        if (ui_.CurrentScreen() != GameUI::ScreenTypes::gameController) {
            // Sent only outside play, where the same keys would otherwise act on the menu focus as
            // well as the camera.
            if (Input::GetKeyDown(KeyCode::UpArrow)) ui_.OnKey(GameUI::Key::Up);
            if (Input::GetKeyDown(KeyCode::DownArrow)) ui_.OnKey(GameUI::Key::Down);
        }
        // Sent in addition to the keys above, not instead of them: Escape reaches the interface as
        // Escape and then as Other.
        if (Input::anyKeyDown()) ui_.OnKey(GameUI::Key::Other);
        const engine::Vector3 m = Input::mousePosition();
        // The input counts y from the bottom and the interface from the top: at a height of 720 a
        // pointer at 700 becomes 20.
        const float x = m.x, y = static_cast<float>(window_.drawableHeight()) - m.y;
        // At most one pointer call is made per frame, with a press taking precedence over a
        // release and a release over a held button.
        if (Input::GetMouseButtonDown(0)) ui_.OnPointer(x, y, true, false);
        else if (Input::GetMouseButtonUp(0)) ui_.OnPointer(x, y, false, true);
        else if (Input::GetMouseButton(0)) ui_.OnPointer(x, y, false, false);
        if (const float wheel = Input::mouseScrollDelta().y; wheel != 0) ui_.OnWheel(x, y, wheel);
    }

    // In play with the keyboard and mouse the cursor is hidden and held so the mouse turns
    // the camera; menus, the console, dialog boxes and the free camera give it back.
    void LockCursor() {
        const bool look = !opt_.touch && !freeCamera_ && !showConsole_ &&
                          ui_.CurrentScreen() == GameUI::ScreenTypes::gameController &&
                          !QVTPC::MouseCursorHider::HasBlockers();
        // SDL is called only when the state changes. The field starts as false, which matches
        // SDL's own starting mode.
        if (look == cursorLocked_) return;
        cursorLocked_ = look;
        // Relative mode hides the cursor and reports motion only, so turning does not stop at the
        // window's edge.
        SDL_SetRelativeMouseMode(look ? SDL_TRUE : SDL_FALSE);
    }

    // The third-person rig in play; the free debug camera otherwise.
    bool FollowRig() {
        // Returns false when the third-person camera cannot be used: the free camera is on, or
        // there is no controller, no node for it or no target. Steer then falls through to the
        // debug camera.
        QVTPC::CameraController* cam = QVTPC::CameraController::Inst();
        if (freeCamera_ || !cam || !cam->node() || !QVTPC::CameraController::Target()) return false;
        camera_.position = cam->node()->position();
        camera_.rotation = cam->node()->rotation();
        camera_.fieldOfView = cam->fieldOfView;
        if (engine::Node* main = engine::MainCamera::Current()) {
            main->SetPosition(camera_.position);
            main->SetRotation(camera_.rotation);
        }
        return true;
    }

    // ---- the on-screen controls (--touch) ----
    struct TouchButton {
        QVTPC::UniversalButtonHandler handler;
        // Attack at (0.09, 0.38) in a 1280x720 window has its centre at x = 1280 - 115.2 = 1164.8
        // and 273.6 above the bottom edge.
        float cx, cy;  // centre as fractions of the screen from the bottom right
    };
    // Turns the desktop bindings into touch ones. The keyboard bindings stay, so the game can
    // still be played with keys.
    void SetUpTouch() {
        QVTPC::UserController::IsPCControl = false;
        // The mouse is a finger now: its buttons and motion no longer strike or turn.
        std::vector<engine::InputAxis> axes;
        // Each axis is copied, so the pointers below change the copy and leave the defaults alone.
        for (engine::InputAxis a : engine::Input::DefaultAxes()) {
            // Mouse X and Mouse Y lose their mouse source here because the camera pad supplies
            // axes of those names; the wheel is kept.
            if (a.type == engine::InputAxis::Type::MouseMovement && a.name != "Mouse ScrollWheel") continue;
            for (engine::KeyCode* k : {&a.positiveButton, &a.altPositiveButton})
                if (*k == engine::KeyCode::Mouse0 || *k == engine::KeyCode::Mouse1 || *k == engine::KeyCode::Mouse2)
                    *k = engine::KeyCode::None;
            axes.push_back(a);
        }
        engine::Input::SetAxes(axes);
        walkPad_.controlStyle = QVTPC::QVTouchPad::ControlStyle::Relative;
        cameraPad_.HorizontalAxisName = "Mouse X";
        cameraPad_.VerticalAxisName = "Mouse Y";
        cameraPad_.OnEnable();
        const std::pair<const char*, const char*> names[] = {
            {"Fire1", "Attack"}, {"Fire2", "Block"}, {"Jump", "Jump"}, {"Submit", "Use"}, {"Fire3", "Away"}};
        // Positions run parallel to the names above, so both tables and the loop's 5 have to
        // change together.
        const float at[][2] = {{0.09f, 0.38f}, {0.20f, 0.32f}, {0.08f, 0.60f}, {0.19f, 0.54f}, {0.31f, 0.30f}};
        for (int i = 0; i < 5; ++i) {
            TouchButton b;
            b.handler.Name = names[i].first;
            b.handler.label = names[i].second;
            b.cx = at[i][0];
            b.cy = at[i][1];
            touchButtons_.push_back(b);
        }
        // Enabling waits until the vector has stopped growing, so no handler is copied or moved
        // after its OnEnable.
        for (TouchButton& b : touchButtons_) b.handler.OnEnable();
    }
    // Areas are in pixels from the bottom left and are worked out again each frame, so they follow
    // a resized window. At 1280x720 the walk pad is 448 by 396 in the corner, the camera pad
    // starts at (448, 324), and a button's radius is 43.2.
    void LayoutTouch(float w, float h) {
        walkPad_.area = {0, 0, w * 0.35f, h * 0.55f};
        cameraPad_.area = {w * 0.35f, h * 0.45f, w * 0.30f, h * 0.40f};
        const float r = h * 0.06f;
        for (TouchButton& b : touchButtons_)
            b.handler.area = {w - b.cx * w - r, b.cy * h - r, 2 * r, 2 * r};
    }
    void FeedTouch() {
        if (!opt_.touch) return;
        const float w = static_cast<float>(window_.drawableWidth()), h = static_cast<float>(window_.drawableHeight());
        LayoutTouch(w, h);
        static const std::vector<engine::Touch> none;
        const bool play = ui_.CurrentScreen() == GameUI::ScreenTypes::gameController && !showConsole_;
        // Outside play the controls are fed an empty list rather than skipped. Skipping would
        // leave them with the touches of the last frame of play, as if a finger were still down.
        const std::vector<engine::Touch>& touches = play ? engine::Input::touches() : none;
        walkPad_.Feed(touches);
        cameraPad_.Feed(touches, w);
        for (TouchButton& b : touchButtons_) b.handler.Feed(touches);
    }
    // Has to run between the ImGui layer's NewFrame and Render, since it only queues shapes. The
    // foreground list puts them above the ImGui windows too.
    void DrawTouch() {
        if (!opt_.touch || ui_.CurrentScreen() != GameUI::ScreenTypes::gameController) return;
        const float h = static_cast<float>(window_.drawableHeight());
        ImDrawList* d = ImGui::GetForegroundDrawList();
        // Flips y, because the areas count from the bottom and ImGui from the top.
        const auto P = [h](float x, float y) { return ImVec2(x, h - y); };
        const ScreenRectCentre c{walkPad_.area.x + walkPad_.area.w * 0.45f, walkPad_.area.y + walkPad_.area.h * 0.40f};
        const float stick = h * 0.11f;
        // The stick rests at a fixed spot in the pad and moves to the pad's own centre while
        // pressed.
        const float bx = walkPad_.Pressed() ? walkPad_.centerX() : c.x, by = walkPad_.Pressed() ? walkPad_.centerY() : c.y;
        d->AddCircleFilled(P(bx, by), stick, IM_COL32(20, 20, 20, 90), 48);
        d->AddCircle(P(bx, by), stick, IM_COL32(240, 240, 240, 160), 48, 3.0f);
        float kx = bx, ky = by;
        if (walkPad_.Pressed()) {
            // The knob shows the axis value the game reads: at a height of 720 a full push of 1
            // moves it 79.2 * 0.6, about 47.5 pixels.
            kx = bx + QVTPC::VirtualInput::VirtualAxisValue("Horizontal") * stick * 0.6f;
            ky = by + QVTPC::VirtualInput::VirtualAxisValue("Vertical") * stick * 0.6f;
        }
        d->AddCircleFilled(P(kx, ky), stick * 0.42f, IM_COL32(240, 240, 240, 150), 32);
        const QVTPC::ScreenRect& cam = cameraPad_.area;
        // After the flip the area's upper edge, y + h, gives the top left corner that ImGui
        // expects first.
        d->AddRect(P(cam.x, cam.y + cam.h), P(cam.x + cam.w, cam.y), IM_COL32(240, 240, 240, cameraPad_.Pressed() ? 110 : 45), 12.0f, 0, 2.0f);
        d->AddText(P(cam.x + 12, cam.y + cam.h - 8), IM_COL32(240, 240, 240, 140), "swipe to look");
        for (const TouchButton& b : touchButtons_) {
            const QVTPC::ScreenRect& a = b.handler.area;
            const ImVec2 centre = P(a.x + a.w / 2, a.y + a.h / 2);
            d->AddCircleFilled(centre, a.w / 2, b.handler.Held() ? IM_COL32(230, 180, 60, 200) : IM_COL32(30, 30, 30, 140), 40);
            d->AddCircle(centre, a.w / 2, IM_COL32(240, 240, 240, 190), 40, 2.5f);
            const ImVec2 size = ImGui::CalcTextSize(b.handler.label.c_str());
            d->AddText(ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), IM_COL32(255, 255, 255, 235), b.handler.label.c_str());
        }
    }
    struct ScreenRectCentre {
        float x, y;
    };

    // Places the camera for this frame, and also the scene's main camera node. All but the first
    // line serves the debug camera.
    void Steer(float dt) {
        using engine::Input;
        if (FollowRig()) return;
        const float turn = kOrbitPerPixel * QVTPC::GameplaySettings::JoystickCameraSensitivity();
        if (Input::GetMouseButton(1)) {
            const engine::Vector3 d = Input::mouseDelta();
            rig_.Orbit(d.x * turn, -d.y * turn);
        }
        // Limited to play, so that scrolling a menu does not zoom the view behind it.
        if (ui_.CurrentScreen() == GameUI::ScreenTypes::gameController) rig_.Zoom(Input::mouseScrollDelta().y);
        // The movement keys shift the camera's target; the player is not moved from here.
        const float speed = kPanSpeed * QVTPC::GameplaySettings::JoystickWalkSensitivity() *
                            (Input::GetKey(engine::KeyCode::LeftShift) ? 3.0f : 1.0f);
        // A scratch rig with the same yaw turns the key axes into a shift relative to the view,
        // and its target is read back as that shift. At sensitivity 1 and 60 frames a second a
        // held key moves 0.2 metres per frame, or 0.6 with Shift.
        engine::OrbitRig pan;
        pan.yaw = rig_.yaw;
        pan.Pan(Input::GetAxis("Horizontal") * speed * dt, Input::GetAxis("Vertical") * speed * dt);
        // Kept relative to the player, so a shifted view still moves along when the player does.
        offset_ = offset_ + pan.target;
        if (Input::GetKeyDown(engine::KeyCode::F)) offset_ = engine::Vector3::zero();
        const engine::Vector3 anchor = PlayerPosition().value_or(engine::Vector3::zero());
        rig_.target = anchor + engine::Vector3{0, 1.2f, 0} + offset_;
        rig_.Apply(camera_);
        // The scene's main camera follows the view, so the world is heard from where it is seen.
        if (engine::Node* cam = engine::MainCamera::Current()) {
            cam->SetPosition(camera_.position);
            cam->SetRotation(camera_.rotation);
        }
    }

    void DrawWorld(int w, int h) {
        // Under water the rig's fog closes in.
        float underWater = 0;
        // Zero is passed when the camera is dry or the free camera is in use, even if the player's
        // own camera is submerged.
        if (const QVTPC::CameraController* cam = QVTPC::CameraController::Inst(); cam && cam->underWaterLook && !freeCamera_)
            underWater = cam->fogEndDistance;
        // A world started by the interface (the tutorial, a new game from the menu) is
        // another scene even where it reuses the last one's memory.
        if (game_.worldSerial() != drawnGeneration_) {
            // Commands invalidate the drawn world in RunCommand; this comparison catches the
            // starts that did not come through a command.
            drawnGeneration_ = game_.worldSerial();
            world_.Invalidate();
        }
        world_.Draw(game_.scene(), camera_, QualitySettingsController::CurrentQuality(), w, h, underWater);
    }

    void Overlay(double realDelta) {
        // Takes the real frame time, so the display stays truthful while the world steps at a
        // fixed length.
        fps_ = Smooth(fps_, realDelta > 0 ? 1.0 / realDelta : 0.0);
        imgui_.NewFrame();
        // The game's screens, drawn over the world and under the console.
        ui::Canvas& canvas = ui_.canvas();
        // Size first, then layout, then drawing: the layout depends on the current window size,
        // and the draw list has to be emptied or it would keep last frame's shapes.
        canvas.SetScreenSize(static_cast<float>(window_.drawableWidth()), static_cast<float>(window_.drawableHeight()));
        canvas.Layout();
        uiDraw_.Clear();
        canvas.Draw(uiDraw_);
        engine::DrawUi(uiDraw_);
        DrawTouch();
        if (!showConsole_) {
            // The ImGui frame begun above must be finished on this path too, and it carries the
            // touch controls queued just before.
            imgui_.Render();
            return;
        }
        ImGui::SetNextWindowPos(ImVec2(10, 230), ImGuiCond_Always);
        ImGui::SetNextWindowBgAlpha(0.6f);
        ImGui::Begin("World", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing |
                         ImGuiWindowFlags_NoNav);
        ImGui::Text("%s", QVTPC::GameGlobalTimer::CurrentData().ToString().c_str());
        // There may be no player, as in the main menu, or the record may be of another type; both
        // show "No player".
        if (auto* player = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0)) {
            using Sp = QVTPC::enums::SpecifedParams;
            using Dp = QVTPC::enums::DependetParams;
            ImGui::Text("Health %.0f / %.0f", player->GetParametr(Sp::currentHealth),
                        player->GetParametr(Dp::maxHealth));
            ImGui::Text("Energy %.0f   Hunger %.0f", player->GetParametr(Sp::energy),
                        player->GetParametr(Sp::hunger));
            ImGui::Text("Level %.0f", player->GetParametr(Dp::level));
        } else {
            ImGui::TextUnformatted("No player");
        }
        ImGui::Separator();
        ImGui::Text("%.0f fps  world %.2f ms  draw %.2f ms", fps_, simMs_, renderMs_);
        ImGui::Text("%d draws, %lld triangles", renderer_.stats().draws,
                    static_cast<long long>(renderer_.stats().triangles));
        ImGui::End();

        const ImGuiIO& io = ImGui::GetIO();
        // Only a first placement, so the person can move and resize the window. With a 1280x720
        // display it sits at (10, 490), 720 wide and 220 high, which leaves 10 pixels below it.
        ImGui::SetNextWindowPos(ImVec2(10, io.DisplaySize.y - 230), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(std::min(720.0f, io.DisplaySize.x - 20), 220),
                                 ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowBgAlpha(0.7f);
        ImGui::Begin("Console");
        // Height kept free under the answers for the command field; the negative child height
        // means "all but this much".
        const float footer = ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
        ImGui::BeginChild("answers", ImVec2(0, -footer), false, ImGuiWindowFlags_HorizontalScrollbar);
        // Printed unformatted, since an answer may contain percent signs.
        for (const std::string& line : console_.lines) ImGui::TextUnformatted(line.c_str());
        // Works from the current cursor position, so it has to come after the last line has been
        // put out.
        if (console_.scrollToEnd) ImGui::SetScrollHereY(1.0f);
        console_.scrollToEnd = false;
        ImGui::EndChild();
        ImGui::SetNextItemWidth(-1);
        if (ImGui::InputTextWithHint("##command", "command (clock, run 60, list, get currentHealth 0, ...)",
                                     console_.input, sizeof console_.input,
                                     ImGuiInputTextFlags_EnterReturnsTrue)) {
            // Copied before the buffer is emptied for the next command.
            std::string line = console_.input;
            console_.input[0] = 0;
            if (line.find_first_not_of(" \t") != std::string::npos) RunCommand(line);
            // Enter ends the editing of the field; focusing the previous item again lets the next
            // command be typed at once.
            ImGui::SetKeyboardFocusHere(-1);
        }
        ImGui::End();
        imgui_.Render();
    }

    const ViewerOptions& opt_;
    engine::Window& window_;
    QVTPC::HeadlessGame& game_;
    GameUI& ui_;
    std::ostream& out_;
    engine::ImGuiLayer imgui_;
    engine::UiDrawList uiDraw_;
    bool showConsole_ = false;
    engine::GlRenderer renderer_;
    // Built from renderer_, so it must stay declared after it. Members are destroyed in reverse
    // order, which also lets it go while the renderer still exists.
    WorldDraw world_{renderer_};
    std::uint64_t drawnGeneration_ = 0;
    QVTPC::MenuMusic menuMusic_;
    engine::Camera camera_;
    engine::OrbitRig rig_;
    bool freeCamera_ = false;
    bool cursorLocked_ = false;
    QVTPC::QVTouchPad walkPad_;
    QVTPC::MobileSwipeJoystick cameraPad_;
    std::vector<TouchButton> touchButtons_;
    // Shift of the debug camera's target from the player, gathered from the movement keys until F
    // clears it.
    engine::Vector3 offset_;
    Console console_;
    int errors_ = 0;
    std::int64_t frames_ = 0;
    // They start at 0, which Smooth reads as "no sample yet".
    double fps_ = 0, simMs_ = 0, renderMs_ = 0, worldDrawMs_ = 0;
};

}  // namespace

// Sets up window, game, interface and viewer, runs the script and the frame loop, then prints a
// JSON summary. The objects are declared in order of dependence, so the viewer goes first and the
// window last. Failures become a line on err and an exit code.
int RunWorldViewer(const ViewerOptions& opt, std::ostream& out, std::ostream& err) {
    try {
        // Comes before the viewer is built, because the touch set-up installs its own axes.
        engine::Input::Reset();
        engine::WindowOptions wo;
        wo.width = opt.width;
        wo.height = opt.height;
        std::string why;
        auto window = engine::Window::Open(wo, why);
        // Its own message and code, so a machine without a display can be told apart from a failed
        // command.
        if (!window) {
            err << "skolvaran: cannot open the game window (" << why
                << "); run without one with --headless, or make play HEADLESS=1\n";
            return kExitContent;
        }
        GameApp::RegisterComponents();
        engine::AudioOutput::SetWantSoundCard(true);
        QVTPC::HeadlessGame game(QVTPC::RegisterAllCommandFamilies, opt.scene, opt.seed);
        // The world's navigation mesh is kept between starts (rebuilt when the land changes).
        game.SetNavMeshCacheDir(engine::Application::persistentDataPath() / "cache");
        // The game opens at start-up and goes on to the main menu.
        GameUI ui(game);
        Viewer viewer(opt, *window, game, ui, out);
        // Script lines run one frame after another; "screenshot FILE" writes the frame
        // drawn after the lines before it.
        std::deque<std::string> script;
        if (!opt.script.empty()) {
            std::error_code ec;
            std::ifstream in(opt.script);
            // The folder is checked separately because on some systems a stream opens on a
            // directory without an error.
            if (!in || std::filesystem::is_directory(opt.script, ec)) {
                err << "skolvaran: cannot read " << opt.script << "\n";
                return kExitError;
            }
            for (std::string line; std::getline(in, line);) {
                // Everything from the first # is a remark: "run 60 # wait" keeps "run 60 ". This
                // also means no command or file name in a script can contain that sign.
                if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
                // The carriage return counts as blank, so empty lines of a file with Windows line
                // ends are skipped too.
                if (line.find_first_not_of(" \t\r") != std::string::npos) script.push_back(line);
            }
        }
        // Runs commands until one asks for a picture, and leaves the rest queued, because later
        // commands must not change the world before that frame is drawn and saved.
        auto runScriptUntilShot = [&] {
            while (!script.empty() && !viewer.pendingShot) {
                std::istringstream words(script.front());
                script.pop_front();
                std::string first, file;
                words >> first;
                // Without a file name the line is not taken here and goes to the game as an
                // ordinary command.
                if (first == "screenshot" && (words >> file)) {
                    ui.Settle();
                    viewer.pendingShot = file;
                } else {
                    // The stream's str() is the whole line, whatever has been read from it so far.
                    viewer.RunCommand(words.str());
                }
            }
        };
        runScriptUntilShot();

        std::optional<std::int64_t> frames = opt.frames;
        // A screenshot without a frame count or a time limit would otherwise run until the window
        // is closed.
        if (opt.screenshot && !frames && !opt.seconds) frames = 1;
        engine::FrameLimiter limiter(kFrameCap);
        const auto start = Clock::now();
        double delta = 1.0 / kFrameCap;
        // With no frame count the loop ends by closing the window or by the time limit. A pending
        // shot keeps it going even at a count of 0, so the script's picture still gets drawn.
        for (std::int64_t i = 0; !frames || i < *frames || viewer.pendingShot; ++i) {
            if (!viewer.Frame(delta)) break;
            if (viewer.pendingShot) {
                if (!viewer.WriteScreenshot(*viewer.pendingShot)) {
                    err << "skolvaran: cannot write the screenshot " << viewer.pendingShot->string() << "\n";
                    return kExitError;
                }
                out << nlohmann::json{{"screenshot", viewer.pendingShot->string()}}.dump() << std::endl;
                viewer.pendingShot.reset();
                window->SwapBuffers();
                // The picture is on disk and the request cleared, so the commands after it may now
                // change the world.
                runScriptUntilShot();
                // Stepping back cancels the loop's own ++i, so a frame followed by another script
                // shot leaves the count where it was.
                if (!script.empty() || viewer.pendingShot) --i;  // the script's frames do not count
                continue;
            }
            const bool timeUp =
                opt.seconds && std::chrono::duration<double>(Clock::now() - start).count() >= *opt.seconds;
            // With --frames 5 this is true at i = 4, the fifth frame.
            const bool last = timeUp || (frames && i + 1 == *frames);
            // Written before the swap, while the finished frame can still be read back.
            if (last && opt.screenshot && !viewer.WriteScreenshot(*opt.screenshot)) {
                err << "skolvaran: cannot write the screenshot " << opt.screenshot->string() << "\n";
                return kExitError;
            }
            window->SwapBuffers();
            if (timeUp) break;
            // Holds the loop to the frame cap, and its result becomes the real length passed to
            // the next frame.
            delta = limiter.Wait();
        }
        nlohmann::json summary = viewer.Summary();
        if (opt.screenshot) summary["screenshot"] = opt.screenshot->string();
        out << summary.dump() << std::endl;
        // One failed command is enough for an error code, even when each picture was written.
        return viewer.errors() == 0 ? kExitOk : kExitError;
    } catch (const engine::ContentError& e) {
        err << "skolvaran: content error: " << e.what() << "\n";
        // Broken or absent content gets a code of its own, apart from the general error below.
        return kExitContent;
    } catch (const std::exception& e) {
        err << "skolvaran: error: " << e.what() << "\n";
        return kExitError;
    }
}

}  // namespace skolvaran
