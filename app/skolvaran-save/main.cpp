// skolvaran-save: inspects and builds save slot files.
//   dump FILE        prints the records of a save file as JSON
//   check FILE       lists what is wrong with the world (each fault the game
//                    mends on loading as a warning); exits non-zero only for a
//                    file the game cannot load
//   build JSON OUT   writes a save file from such a JSON dump, warning about
//                    broken invariants; refuses non-finite floats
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
    build->add_flag("--unchecked", unchecked, "do not warn about broken save invariants");

    CLI11_PARSE(app, argc, argv);
    engine::Debug::SetFileEnabled(false);

    try {
        if (*dump) {
            std::cout << DumpJson(ReadSave(ReadBytes(dumpFile)));
        } else if (*check) {
            StoredWorld w = ReadSave(ReadBytes(checkFile));
            const std::string shape = std::to_string(w.records.size()) + " records in a" +
                                      (w.root == RootKind::list ? " list" : "n array");
            // What the game's loader does: mend, then hold the rest to the invariants.
            const auto mends = MendWorld(w);
            const auto broken = FindInvariantViolations(w);
            for (const auto& m : mends) std::cout << "warning: " << m.text << "\n";
            for (const auto& b : broken) std::cout << b << "\n";
            if (!broken.empty()) {
                std::cout << "the game cannot load this world: " << broken.size() << " broken invariant"
                          << (broken.size() == 1 ? "" : "s") << "\n";
                return 1;
            }
            if (mends.empty())
                std::cout << "valid world: " << shape << "\n";
            else
                std::cout << "loadable world: " << shape << "; the game mends the " << mends.size()
                          << " fault" << (mends.size() == 1 ? "" : "s") << " above when it loads it\n";
        } else if (*build) {
            auto text = engine::File::ReadAllText(buildJson);
            if (!text) throw SaveError("cannot read " + buildJson);
            StoredWorld w = ParseJson(*text);
            StoredWorld mended = w;
            std::string nonFinite;
            for (const auto& m : MendWorld(mended))
                if (m.kind == WorldMend::Kind::nonFiniteFloat)
                    nonFinite += "\n" + m.text.substr(0, m.text.find("; "));
            if (!nonFinite.empty())
                throw SaveError("not written: the dump holds floats that are not finite:" + nonFinite);
            if (!unchecked)
                for (const auto& b : FindInvariantViolations(w)) std::cerr << "warning: " << b << "\n";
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
