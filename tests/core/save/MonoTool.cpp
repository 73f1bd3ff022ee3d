// Builds and runs the reference save program for the tests.
#include "tests/core/save/MonoTool.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

namespace savetest {

namespace fs = std::filesystem;

namespace {

// Compiles the C# save program on first use, runs it through the shell, and gives the tests file
// helpers and scratch directories. Get must come first, because it fills in the directory where
// Run looks for the program. Threads wait on a once flag and processes on a file lock, so one
// build serves them all. Quote wraps the paths and arguments put into those commands in single
// quotes.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // No escape works inside single quotes, so the string is closed, an escaped quote added
        // and the string reopened.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

bool Has(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// system returns a wait status, not an exit code; a command killed by a signal gives -1.
int Shell(const std::string& cmd) {
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace

const MonoTool& MonoTool::Get() {
    static std::once_flag once;
    static MonoTool tool;
    // An exception leaves the flag unset, so the next call tries again.
    std::call_once(once, [] {
        if (!Has("mono") || !Has("mcs"))
            throw std::runtime_error(
                "mono and mcs are needed for the save interoperability tests (install mono-devel)");
        const fs::path src = fs::path(SKV_SOURCE_DIR) / "tools" / "mono";
        tool.dir_ = fs::path(SKV_BINARY_DIR) / "mono-save";
        fs::create_directories(tool.dir_);
        const std::string lockPath = (tool.dir_ / ".lock").string();
        // The once flag covers threads of this process only; other processes wait on this file.
        int fd = ::open(lockPath.c_str(), O_CREAT | O_RDWR, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + lockPath);
        const fs::path exe = tool.dir_ / "SaveTool.exe";
        // A missing program is stale at once, which also keeps last_write_time from being asked
        // about it.
        bool stale = !fs::exists(exe);
        for (const auto& e : fs::directory_iterator(src))
            if (!stale && e.path().extension() == ".cs" &&
                fs::last_write_time(e.path()) > fs::last_write_time(exe))
                stale = true;
        if (stale) {
            const std::string d = Quote(tool.dir_.string());
            const std::string s = Quote(src.string());
            // The library comes first because the program refers to it. The program is built under
            // a temporary name and renamed last, so a failed compile leaves no new SaveTool.exe
            // and a later call builds again.
            std::string cmd =
                "cd " + d + " && mcs -nologo -nowarn:169 -target:library -out:Assembly-CSharp.dll " + s +
                "/SaveClasses.cs >mcs.log 2>&1 && mcs -nologo -r:Assembly-CSharp.dll -r:System.Numerics "
                "-out:SaveTool.tmp.exe " +
                s + "/SaveTool.cs " + s + "/Sample.cs >>mcs.log 2>&1 && mv -f SaveTool.tmp.exe SaveTool.exe";
            if (Shell(cmd) != 0) {
                ::close(fd);
                throw std::runtime_error("compiling the reference save program failed; see " +
                                         (tool.dir_ / "mcs.log").string());
            }
        }
        ::flock(fd, LOCK_UN);
        ::close(fd);
    });
    return tool;
}

// Captures standard output only. A failing program is reported through exitCode, not by an
// exception.
RunResult MonoTool::Run(const std::vector<std::string>& args) const {
    std::string cmd = "mono " + Quote((dir_ / "SaveTool.exe").string());
    for (const auto& a : args) cmd += " " + Quote(a);
    RunResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run mono");
    std::array<char, 65536> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int rc = ::pclose(p);
    r.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    // Stream-buffer iterators copy raw bytes; formatted reading would skip white space.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open too, since writing to a failed stream does nothing.
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string ReadFileText(const fs::path& p) {
    auto b = ReadFileBytes(p);
    return {b.begin(), b.end()};
}

TempDir::TempDir() {
    std::random_device rd;
    fs::path base = fs::path(SKV_BINARY_DIR) / "tmp";
    fs::create_directories(base);
    for (;;) {
        path_ = base / ("save-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        // False means the name is taken, so another number is drawn.
        if (fs::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload does not throw on a failed removal, which would end the process from
    // a destructor.
    fs::remove_all(path_, ec);
}

}  // namespace savetest
