// The game window: an SDL2 window with an OpenGL 3.3 core context. PumpEvents() hands
// each SDL event to an optional filter (the widget layer) and translates the rest into
// engine::Input. Opening fails with a message, never an exception, when there is no
// display: a machine without one is an ordinary situation for this game.
#pragma once

#include <functional>
#include <memory>
#include <string>

union SDL_Event;
struct SDL_Window;

namespace engine {

struct WindowOptions {
    std::string title = "Skolvaran";
    int width = 1280;
    int height = 720;
    bool resizable = true;
    bool hidden = false;
    bool vsync = true;
};

class Window {
  public:
    // Nothing, with `error` set, when no window can be had.
    static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Which events the filter swallows before the game's input sees them. Releases
    // (key and button ups) always reach the input as well, so nothing sticks down.
    using EventFilter = std::function<bool(const SDL_Event&)>;
    void SetEventFilter(EventFilter filter) { filter_ = std::move(filter); }

    // Handles every pending event; false once the window was asked to close.
    bool PumpEvents();
    bool closeRequested() const { return closeRequested_; }
    void RequestClose() { closeRequested_ = true; }

    void SwapBuffers();
    // Size of the drawable area in pixels.
    int drawableWidth() const;
    int drawableHeight() const;

    SDL_Window* sdlWindow() const { return window_; }
    void* glContext() const { return context_; }

  private:
    Window() = default;
    void Translate(const SDL_Event& e);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    EventFilter filter_;
    bool closeRequested_ = false;
};

// Sleeps so that frames start no more often than `fps` per second (vsync is not
// always honoured, e.g. under a virtual X server).
class FrameLimiter {
  public:
    explicit FrameLimiter(double fps);
    // Waits for the next frame start; returns the real seconds since the previous one.
    double Wait();

  private:
    double period_;
    unsigned long long last_ = 0;
};

}  // namespace engine
