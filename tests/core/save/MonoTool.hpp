// Test helper: the reference save program (tools/mono) compiled with mcs and
// run with mono. Compilation happens once per build tree, under a file lock
// so parallel test processes share it. A machine without mono fails the
// tests that need it: the interoperability checks are never skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace savetest {

struct RunResult {
    int exitCode = -1;
    std::string out;  // standard output
};

class MonoTool {
  public:
    // Throws std::runtime_error when mono or mcs is missing or compilation fails.
    static const MonoTool& Get();

    RunResult Run(const std::vector<std::string>& args) const;

    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& p);
void WriteFileBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes);
std::string ReadFileText(const std::filesystem::path& p);

// A fresh directory under the build tree, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace savetest
