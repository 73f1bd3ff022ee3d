// libFuzzer targets for the authored and stored text the game reads: one source, built
// once per input kind with SKV_CONTENT_TARGET naming the path of ContentFuzzPaths.hpp.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "engine/platform/Application.hpp"
#include "engine/platform/Log.hpp"
#include "fuzz/ContentFuzzPaths.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::SetStderrEnabled(false);
    engine::Debug::SetFileEnabled(false);
    // The command target saves slots; in memory (where there is a memory file system) a
    // save's flush to disk costs nothing, and the slot files of parallel runs stay apart.
    std::error_code ec;
    const auto shm = std::filesystem::path("/dev/shm");
    const auto data = (std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path()) /
                      ("skolvaran-fuzz-" + std::to_string(::getpid()));
    engine::Application::SetPersistentDataPath(data);
    contentfuzz::CommandsRunner::NavMeshCache() = data / "navmesh";
    static const std::filesystem::path folder = data;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)contentfuzz::SKV_CONTENT_TARGET(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
