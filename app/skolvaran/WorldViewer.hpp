// The game in a window: the world scene built by the headless game (same content, same
// commands), stepped at real time capped to 60 frames a second, drawn by the renderer,
// with an overlay of the world clock, the player's needs and level, the frame rate and
// a command console that answers like the headless command channel. In play the
// keyboard and mouse drive the player (movement keys walk, Space jumps, left button or
// Ctrl strikes and draws, right button or Alt blocks, Shift puts the weapon away, Enter
// uses and switches weapons, the mouse turns the third-person camera that follows the
// player). F2 switches to a free debug camera that orbits a target near the player
// (right mouse button drag, wheel to zoom, movement keys shift the target, F brings it
// back to the player); Escape closes.
// With a screenshot file the run steps the world at a fixed frame length and writes the
// last frame (of --frames, or when --seconds of real time are up) as a PNG, so the window
// can be checked without a person.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace skolvaran {

struct ViewerOptions {
    std::string scene;  // content name of the world scene
    std::uint64_t seed = 0x5EED;
    std::string script;  // commands run before the first frame
    std::optional<std::filesystem::path> screenshot;
    std::optional<std::int64_t> frames;  // stop after this many frames
    std::optional<double> seconds;       // or this much real time
    float frameLength = 1.0f / 60.0f;    // per frame when taking a screenshot
    int width = 1280, height = 720;
    // The phone's on-screen stick, camera pad and buttons, worked with the mouse as a finger.
    bool touch = false;
};

// Runs until the window closes; returns an ExitCode (2 when there is no display, with
// one line on `err` saying how to run without a window). Never throws.
int RunWorldViewer(const ViewerOptions& options, std::ostream& out, std::ostream& err);

}  // namespace skolvaran
