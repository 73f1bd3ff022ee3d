// libFuzzer targets for the authored and stored text the game reads: one source, built
// once per input kind with SKV_CONTENT_TARGET naming the path of ContentFuzzPaths.hpp.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "engine/platform/Application.hpp"
#include "engine/platform/Log.hpp"
#include "fuzz/ContentFuzzPaths.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::SetStderrEnabled(false);
    engine::Debug::SetFileEnabled(false);
    const auto data = std::filesystem::temp_directory_path() / "skolvaran-fuzz";
    engine::Application::SetPersistentDataPath(data);
    contentfuzz::CommandsRunner::NavMeshCache() = data / "navmesh";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)contentfuzz::SKV_CONTENT_TARGET(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
