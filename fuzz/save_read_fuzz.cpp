// libFuzzer target for save files: any bytes are read, dumped, checked and,
// when they hold a sound world, loaded into the registry and saved again. Only
// a SaveError may refuse an input; see SaveFuzzPath.hpp for what is asserted.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "engine/platform/Application.hpp"
#include "engine/platform/Log.hpp"
#include "fuzz/SaveFuzzPath.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Loading logs per record; keep the log off the terminal and out of the user's data.
    engine::Debug::SetStderrEnabled(false);
    engine::Debug::SetFileEnabled(false);
    engine::Application::SetPersistentDataPath(std::filesystem::temp_directory_path() / "skolvaran-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    savefuzz::RunSaveBytes(std::span<const std::uint8_t>(data, size));
    return 0;
}
