// Compiles and runs the Mono probe for the NRBF tests.
#include "tests/engine/nrbf/MonoProbe.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace nrbf_test {
namespace fs = std::filesystem;

// Compiles a helper program with mcs and runs it under mono through the shell, exchanging data
// with it as files. MonoSamples and MonoReserialize both go through Probe, which builds the
// executable once and then hands back the same path. Their files live in one working directory per
// process, and a failed command or file open ends in std::runtime_error.
std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + p.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

fs::path FixtureDir() {
    return fs::path(SKV_SOURCE_DIR) / "tests/data/nrbf";
}

namespace {
fs::path WorkDir() {
    // One directory per test process: ctest runs test cases in parallel.
    static const fs::path dir = [] {
        fs::path d = fs::path(SKV_BINARY_DIR) / "nrbf-probe" / std::to_string(::getpid());
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The shell's wait status is checked raw, so on Linux an exit code of 1 shows up in the message as
// 256.
void Run(const std::string& cmd) {
    int rc = std::system(cmd.c_str());
    if (rc != 0) throw std::runtime_error("command failed (" + std::to_string(rc) + "): " + cmd);
}

// If the lambda throws, call_once leaves the flag unset and the next caller tries the build again.
// exe is assigned only after mcs succeeded.
const fs::path& Probe() {
    static std::once_flag once;
    static fs::path exe;
    std::call_once(once, [] {
        if (std::system("command -v mcs >/dev/null 2>&1 && command -v mono >/dev/null 2>&1") != 0) {
            throw std::runtime_error(
                "mono and mcs are required (Debian package mono-devel; make deps installs it)");
        }
        fs::path out = WorkDir() / "Assembly-CSharp.exe";
        fs::path src = fs::path(SKV_SOURCE_DIR) / "tools/nrbf-probe/Probe.cs";
        Run("mcs -nologo -nowarn:414,169,649 -out:'" + out.string() + "' '" + src.string() + "' >/dev/null");
        exe = out;
    });
    if (exe.empty()) throw std::runtime_error("the Mono probe did not build");
    return exe;
}
}  // namespace

const fs::path& MonoSamples() {
    static std::once_flag once;
    static fs::path dir;
    std::call_once(once, [] {
        fs::path d = WorkDir() / "samples";
        Run("mono '" + Probe().string() + "' write '" + d.string() + "'");
        // Set last, so a failed run leaves dir empty and the flag open for another attempt.
        dir = d;
    });
    if (dir.empty()) throw std::runtime_error("the Mono probe wrote no samples");
    return dir;
}

// The tag names both files, so a second call with the same tag in one process overwrites the first
// call's files.
std::vector<uint8_t> MonoReserialize(const std::vector<uint8_t>& bytes, const std::string& tag) {
    fs::path in = WorkDir() / (tag + ".ours.bin");
    fs::path out = WorkDir() / (tag + ".mono.bin");
    WriteFile(in, bytes);
    Run("mono '" + Probe().string() + "' reserialize '" + in.string() + "' '" + out.string() + "'");
    return ReadFile(out);
}

}  // namespace nrbf_test
