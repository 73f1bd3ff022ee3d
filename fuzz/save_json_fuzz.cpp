// libFuzzer target for the save inspector's build path: any text is parsed as
// a world dump and, when it parses, written as a save file and read back, which
// must give the same dump. Only a SaveError may refuse an input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "engine/platform/Application.hpp"
#include "engine/platform/Log.hpp"
#include "fuzz/SaveFuzzPath.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::SetStderrEnabled(false);
    engine::Debug::SetFileEnabled(false);
    engine::Application::SetPersistentDataPath(std::filesystem::temp_directory_path() / "skolvaran-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    savefuzz::RunSaveJson(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
