// SDL window, GL context, event translation and the frame cap.
#include "engine/window/Window.hpp"

#include <cstdlib>

#include <SDL2/SDL.h>

#include "engine/input/Input.hpp"
#include "engine/window/SdlKeys.hpp"

namespace engine {
namespace {

// Opens an SDL window with its OpenGL context, feeds SDL events to Input, and paces frames. Open
// builds the Window step by step and hands it out only when every step succeeded; on failure the
// destructor undoes whatever part exists. After that a frame loop calls PumpEvents, which passes
// each event through the filter and Translate, then SwapBuffers. FrameLimiter stands apart from
// the window and shares only SDL's performance counter.
bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
    // Without a display SDL quietly falls back to its offscreen driver, which would give
    // an invisible window nobody can close: only take it when it was asked for.
    if (!Set("SDL_VIDEODRIVER") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return nullptr;
    }
    // Context attributes must be set before SDL_CreateWindow, because the window's pixel format is
    // chosen from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

    // Made only after the video system started, since the destructor always quits it. The
    // constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<Window> w(new Window());
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height, flags);
    if (!w->window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;  // the destructor quits the video system
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
    // The swap interval belongs to the current context, so this has to follow SDL_GL_MakeCurrent.
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    // Gives Input a size from the start; later changes arrive through the size event in Translate.
    Input::SetScreenSize(w->drawableWidth(), w->drawableHeight());
    return w;
}

// Also runs on a half-built window from Open, hence the null checks. The context goes before the
// window it was made for, and the video system last.
Window::~Window() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The filter sees releases too, but its answer cannot hold them back: a key pressed in the
        // game and let go over a widget still comes up.
        const bool release = e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONUP;
        const bool swallowed = filter_ && filter_(e);
        if (!swallowed || release) Translate(e);
    }
    // The flag is not cleared here, so once a close was requested every later call returns false
    // as well.
    return !closeRequested_;
}

void Window::Translate(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            closeRequested_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
            // Releases that happen while another window has the focus are not delivered here, so
            // held keys are let go now.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Input::ReleaseAll();
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                Input::SetScreenSize(drawableWidth(), drawableHeight());
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            Input::OnKey(KeyFromSdl(e.key.keysym.sym), e.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            Input::OnMouseButton(MouseButtonFromSdl(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEMOTION:
            Input::OnMouseMove(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            Input::OnMouseDelta(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
            break;
        case SDL_MOUSEWHEEL:
            // preciseY carries fractions of a step from smooth wheels and touchpads; when it is 0
            // the whole-step value is used.
            Input::OnMouseWheel(e.wheel.preciseY != 0 ? e.wheel.preciseY : static_cast<float>(e.wheel.y));
            break;
        case SDL_TEXTINPUT:
            Input::OnText(e.text.text);
            break;
        default:
            break;
    }
}

void Window::SwapBuffers() {
    SDL_GL_SwapWindow(window_);
}

int Window::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int Window::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

// A rate of zero or less gives a period of 0, which makes Wait return without sleeping.
FrameLimiter::FrameLimiter(double fps) : period_(fps > 0 ? 1.0 / fps : 0.0) {}

double FrameLimiter::Wait() {
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 now = SDL_GetPerformanceCounter();
    // The first call has no previous frame to measure from, so it reports one nominal period, such
    // as 0.02 s at 50 fps.
    if (last_ == 0) {
        last_ = now;
        return period_;
    }
    const double target = static_cast<double>(last_) + period_ * freq;
    while (static_cast<double>(now) < target) {
        const double ms = (target - static_cast<double>(now)) * 1000.0 / freq;
        // Sleeps to about 1 ms before the target and polls the counter for the rest, as SDL_Delay
        // may oversleep. With 16.6 ms left it sleeps 15 ms.
        if (ms > 1.5) SDL_Delay(static_cast<Uint32>(ms - 1.0));
        now = SDL_GetPerformanceCounter();
    }
    const double elapsed = static_cast<double>(now - last_) / freq;
    // The next target counts from the real time, not the planned one, so a late frame is not
    // followed by a burst of short ones.
    last_ = now;
    return elapsed;
}

}  // namespace engine
