// skolvaran-save: inspects and builds save slot files.
//   dump FILE        prints the records of a save file as JSON
//   check FILE       exits 0 for a sound world, else prints what is wrong
//   build JSON OUT   writes a save file from such a JSON dump
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/save/SaveCheck.hpp"
#include "core/save/SaveError.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/SaveJson.hpp"
#include "engine/platform/File.hpp"
#include "engine/platform/Log.hpp"

namespace {

using namespace QVTPC::save;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    auto bytes = engine::File::ReadAllBytes(path);
    if (!bytes) throw SaveError("cannot read " + path);
    return *bytes;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Inspects and builds save slot files"};
    app.require_subcommand(1);

    std::string dumpFile, checkFile, buildJson, buildOut;
    bool unchecked = false;
    auto* dump = app.add_subcommand("dump", "Print the records of a save file as JSON");
    dump->add_option("FILE", dumpFile, "save file")->required();
    auto* check = app.add_subcommand("check", "Check that a save file holds a sound world");
    check->add_option("FILE", checkFile, "save file")->required();
    auto* build = app.add_subcommand("build", "Write a save file from a JSON dump");
    build->add_option("JSON", buildJson, "JSON dump")->required();
    build->add_option("OUT", buildOut, "save file to write")->required();
    build->add_flag("--unchecked", unchecked, "write the world even when it breaks the save invariants");

    CLI11_PARSE(app, argc, argv);
    engine::Debug::SetFileEnabled(false);

    try {
        if (*dump) {
            std::cout << DumpJson(ReadSave(ReadBytes(dumpFile)));
        } else if (*check) {
            StoredWorld w = ReadSave(ReadBytes(checkFile));
            CheckInvariants(w);
            std::cout << "valid world: " << w.records.size() << " records in a"
                      << (w.root == RootKind::list ? " list" : "n array") << "\n";
        } else if (*build) {
            auto text = engine::File::ReadAllText(buildJson);
            if (!text) throw SaveError("cannot read " + buildJson);
            StoredWorld w = ParseJson(*text);
            if (!unchecked) CheckInvariants(w);
            auto bytes = WriteSave(w);
            if (!engine::File::WriteAtomic(buildOut, std::span<const std::uint8_t>(bytes)))
                throw SaveError("cannot write " + buildOut);
        }
    } catch (const SaveError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
