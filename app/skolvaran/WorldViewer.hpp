// The game in a window: the world scene built by the headless game (same content, same
// commands), stepped at real time capped to 60 frames a second, drawn by the renderer,
// with an overlay of the world clock, the player's needs and level, the frame rate and
// a command console that answers like the headless command channel. The camera orbits
// a target that follows the player (right mouse button drag, wheel to zoom, movement
// keys shift the target, F brings it back to the player); Escape closes.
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
};

// Runs until the window closes; returns an ExitCode (2 when there is no display, with
// one line on `err` saying how to run without a window). Never throws.
int RunWorldViewer(const ViewerOptions& options, std::ostream& out, std::ostream& err);

}  // namespace skolvaran
