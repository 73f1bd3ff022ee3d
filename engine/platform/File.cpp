// POSIX underneath the atomic write: std::ofstream cannot fsync, and a rename is only
// durable once the directory entry itself is synced.
#include "engine/platform/File.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "engine/platform/Log.hpp"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Reads, lists, deletes and atomically replaces files, reporting most failures through return
// values. A write goes to a temporary file in the target's folder, is synced, renamed over the
// target, and followed by a sync of the folder and a sweep of leftovers from dead processes. This
// counter is the only state shared between calls; with the process id it gives each write its own
// temporary name, so threads can save at once.
std::atomic<unsigned> g_tempCounter{0};

// Loops because write may accept only part of the data: if 4 of 10 bytes go out, the pointer moves
// on by 4 and 6 remain. On false, errno still holds the cause for WriteAtomic to read.
bool WriteFully(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Temporary files of `path` left by a writer that died before its rename (a game killed
// mid-save): they hold nothing anyone will read, so they go once their process is gone.
void RemoveStaleTemps(const fs::path& path) {
    const std::string prefix = path.filename().string() + ".tmp-";
    std::error_code ec;
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // For a target "a.json", the file "a.json.tmp-4242-0" leaves "4242-0" here; the digits
        // before the dash are the writer's process id.
        const std::string rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        // Only one to nine digits pass, so stol below cannot throw and the value fits a 32-bit
        // pid_t. Other names are left alone.
        if (dash == 0 || dash == std::string::npos ||
            !std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(dash),
                         [](char c) { return c >= '0' && c <= '9'; }) ||
            dash > 9)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
        // Files of this process are kept, since another thread may be writing one right now.
        if (pid == ::getpid() || pid <= 0) continue;
        // Signal 0 delivers nothing and only tests for the process. Only ESRCH proves it is gone;
        // a refusal for lack of permission means it still exists.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // its writer may still be at it
        std::error_code rmEc;
        fs::remove(it->path(), rmEc);
    }
}

// Best effort: a failure here is not reported, as the rename has already taken place. An empty
// path stands for the current directory.
void SyncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool File::Exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::vector<fs::path> File::List(const fs::path& dir, std::string_view prefix) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // A missing or unreadable directory gives an empty list, not an error.
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) out.push_back(it->path());
    }
    // Directory iteration has no defined order, so sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::chrono::system_clock::time_point> File::LastWriteTime(const fs::path& path) {
    std::error_code ec;
    const auto t = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(t));
}

std::optional<std::vector<std::uint8_t>> File::ReadAllBytes(const fs::path& path, std::uintmax_t maxBytes) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const auto size = fs::file_size(path, ec);
    // The limit is checked before the buffer is allocated; a file of exactly maxBytes is still
    // accepted.
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // If the file shrank after its size was taken, only the bytes really read are kept.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A file that grew while being read is refused rather than cut silently.
    if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return bytes;
}

std::optional<std::string> File::ReadAllText(const fs::path& path, std::uintmax_t maxBytes) {
    auto bytes = ReadAllBytes(path, maxBytes);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool File::WriteAtomic(const fs::path& path, std::span<const std::uint8_t> data) {
    std::string error;
    if (WriteAtomic(path, data, error)) return true;
    Debug::LogError(error);
    return false;
}

bool File::WriteAtomic(const fs::path& path, std::span<const std::uint8_t> data, std::string& error) {
    const fs::path dir = path.parent_path();
    std::error_code ec;
    // The error code is not examined here: if the folder is still missing, the open below fails
    // and supplies the message.
    if (!dir.empty()) fs::create_directories(dir, ec);
    fs::path temp = path;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);

    // O_EXCL refuses a name that already exists, so no other writer's temporary file is ever
    // overwritten.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    int err = 0;
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents. errno is saved at once because later calls may change it.
    if (!WriteFully(fd, data.data(), data.size()) || ::fsync(fd) != 0) err = errno;
    // Close runs even after a failed write, so the descriptor is not leaked, and its error counts
    // only if no earlier one was recorded.
    if (::close(fd) != 0 && err == 0) err = errno;
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // Readers see either the old file or the new one.
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        error = "cannot write " + path.string() + ": " + std::strerror(err);
        return false;
    }
    SyncDirectory(dir);
    RemoveStaleTemps(path);
    return true;
}

bool File::WriteAtomic(const fs::path& path, std::string_view text) {
    return WriteAtomic(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool File::Delete(const fs::path& path) {
    std::error_code ec;
    // False means either that nothing was there or that removal failed; the two are not told
    // apart.
    return fs::remove(path, ec);
}

}  // namespace engine
