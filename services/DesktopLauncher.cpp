// xdg-open by fork and exec.
#include "services/DesktopLauncher.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/platform/Log.hpp"

namespace baseLogic {

std::string DesktopLauncher::UrlProblem(std::string_view url) {
    if (url.size() > 2048) return "longer than 2048 bytes";
    if (url.substr(0, 8) != "https://" || url.size() == 8) return "not an https address";
    // Read as unsigned, because with a signed char the bytes of UTF-8 letters from 0x80 up would
    // be negative and fail the test for blanks.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return "has blanks or control characters";
    return {};
}

bool DesktopLauncher::OpenUrl(std::string_view url) {
    if (const std::string why = UrlProblem(url); !why.empty()) {
        // Cut to 80 bytes, since a refused address can be of any length.
        engine::Debug::LogWarning("Not opened: the address " + std::string(url.substr(0, 80)) + " is " + why);
        return false;
    }
    return Open(std::string(url));
}

bool DesktopLauncher::OpenFile(const std::filesystem::path& file) {
    std::error_code ec;
    // The error code overload answers false for a path it cannot examine instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) {
        engine::Debug::LogWarning("Not opened: there is no file " + file.string());
        return false;
    }
    // An absolute path never reads as an option of the opener.
    return Open(std::filesystem::absolute(file, ec).string());
}

bool DesktopLauncher::Open(const std::string& target) {
    // An installed spawner comes before the display and PATH checks, so it sees the vector on a
    // machine with no desktop as well.
    if (spawner) return spawner({"xdg-open", target});
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        engine::Debug::Log("No desktop to open " + target + " on");
        return false;
    }
    if (FindOnPath("xdg-open").empty()) {
        // Static, so the warning appears once per run however often something is opened.
        static bool told = false;
        if (!told) engine::Debug::LogWarning("xdg-open is not installed: nothing can be opened on the desktop");
        told = true;
        return false;
    }
    return Spawn({"xdg-open", target});
}

std::filesystem::path DesktopLauncher::FindOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        // For "/a::bin:/b" only /a and /b are searched. An empty entry conventionally means the
        // current folder, and "bin" would depend on it, so neither may decide which program runs.
        if (dir.empty() || dir.front() != '/') continue;  // only absolute folders
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

bool DesktopLauncher::Spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    const std::filesystem::path exe =
        argv[0].find('/') == std::string::npos ? FindOnPath(argv[0]) : std::filesystem::path(argv[0]);
    if (exe.empty()) return false;
    // Everything the child needs is made before the fork.
    const std::string exeText = exe.string();
    // The pointers lead into argv's own strings, so argv must stay unchanged until the fork. execv
    // takes non-const pointers but does not write through them, and it needs the closing null.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // The grandchild runs the program; the child leaves at once so nothing is left
        // for this process to reap later.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(exeText.c_str(), args.data());
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // Only the short-lived child is waited for, so this returns without waiting for the program to
    // end. A signal merely repeats the wait.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // True means the second fork worked. The 127 of a failed exec is the grandchild's exit code
    // and does not reach this status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace baseLogic
