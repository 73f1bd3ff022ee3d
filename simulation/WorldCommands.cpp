// The world's commands: starting a new world or loading a slot, saving, running the clock.
#include "simulation/WorldCommands.hpp"

#include <span>

#include <sys/stat.h>

#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "core/save/WorldSaver.hpp"
#include "engine/platform/File.hpp"
#include "engine/time/Time.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "simulation/CommandTable.hpp"
#include "simulation/HeadlessGame.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

// What identifies the file now on disk: an atomic write replaces it with a new file, so
// a save that wrote nothing leaves both the same.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, st.st_ino,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

json Clock() {
    auto now = GameGlobalTimer::CurrentData();
    return {{"clock", now.ToString()}, {"ticks", now.Ticks()}};
}

int SlotArg(const std::string& text) {
    int slot = ParseInt(text, "slot");
    if (slot < 0 || slot > RootInitializer::SaveSlotsCount()) throw CommandError("no slot " + text);
    return slot;
}

json NewGame(CommandContext& ctx, const Args&) {
    ctx.game.StartWorld(-1);
    return {{"ok", true}, {"records", TPCObjectsManager::Count()}};
}

json Load(CommandContext& ctx, const Args& a) {
    int slot = SlotArg(a[1]);
    if (!RootInitializer::IsSlotSaved(slot)) throw CommandError("slot " + a[1] + " has no save");
    const std::string file = RootInitializer::FullFileName(slot);
    ctx.game.StartWorld(slot);
    // A slot that cannot be read is set aside and a new world begins in its place: that is
    // no load, and the answer says what happened to the file.
    const RootInitializer* root = RootInitializer::Inst();
    const std::string backup = root ? root->LastDamagedBackup().string() : std::string();
    std::vector<std::string> why;
    for (const std::string& e : ctx.game.startErrors())
        if (e.find(file) != std::string::npos) why.push_back(e);
    if (!backup.empty() || !why.empty()) {
        json out = {{"ok", false},
                    {"loaded", false},
                    {"damaged", true},
                    {"slot", slot},
                    {"file", file},
                    {"newWorld", true},
                    {"records", TPCObjectsManager::Count()},
                    {"reasons", why}};
        if (!backup.empty())
            out["movedTo"] = backup;
        else
            out["keptInPlace"] = true;  // it could not be moved aside; saving leaves it alone
        return out;
    }
    return {{"ok", true},
            {"records", TPCObjectsManager::Count()},
            {"loadedClock", WorldDateTime(ctx.game.startClock()).ToString()},
            {"loadedTicks", ctx.game.startClock()}};
}

json Save(CommandContext&, const Args& a) {
    int slot = SlotArg(a[1]);
    bool force = a.size() == 3;
    if (force && a[2] != "force") throw CommandError("usage: save SLOT [force]");
    const std::string file = RootInitializer::FullFileNameVersion(slot);
    const FileStamp before = StampOf(file);
    // A save that is refused after the conditions passed says why in the log.
    LoggedErrors logged;
    // Links to records that are gone, dropped before writing.
    std::vector<std::string> repairs;
    std::vector<std::string> refused;
    if (!force) {
        auto why = HeadlessGame::SaveRefusals();
        if (!why.empty()) return {{"saved", false}, {"reasons", why}};
        auto outcome = RootInitializer::TrySave(slot);
        repairs = std::move(outcome.repairs);
        refused = std::move(outcome.reasons);
    } else {
        auto bytes = save::SaveRegistry(&repairs);
        if (!engine::File::WriteAtomic(file, std::span<const std::uint8_t>(bytes)))
            throw CommandError("could not write slot " + a[1]);
    }
    // An older save of the slot must not pass for this one.
    const FileStamp after = StampOf(file);
    bool written = after.exists && !(after == before);
    json out = {{"saved", written}, {"file", file}};
    if (!repairs.empty()) out["repairs"] = repairs;
    if (!written) {
        std::vector<std::string> why = refused.empty() ? logged.Take() : refused;
        if (why.empty()) why.push_back("the world could not be written");
        out["reasons"] = why;
    }
    return out;
}

json Run(CommandContext& ctx, const Args& a) {
    double s = ParseDouble(a[1], "seconds");
    if (s < 0 || s > HeadlessGame::kMaxRunSeconds) throw CommandError("bad seconds \"" + a[1] + "\"");
    ctx.game.Run(s);
    json out = Clock();
    out["time"] = engine::Time::timeAsDouble();
    return out;
}

json Help(CommandContext& ctx, const Args&) {
    json out = json::array();
    for (const CommandSpec* c : ctx.table.All()) out.push_back(c->usage);
    return {{"commands", out}};
}

}  // namespace

void RegisterWorldCommands(CommandTable& t) {
    t.Add({"new-game", "new-game", 0, 0, false, NewGame});
    t.Add({"load", "load SLOT", 1, 1, false, Load});
    t.Add({"save", "save SLOT [force]", 1, 2, true, Save});
    t.Add({"run", "run SECONDS", 1, 1, true, Run});
    t.Add({"clock", "clock", 0, 0, false, [](CommandContext&, const Args&) { return Clock(); }});
    t.Add({"help", "help", 0, 0, false, Help});
}

}  // namespace QVTPC
