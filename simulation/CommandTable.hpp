// The command channel's table: every command the headless game and the window's console
// understand, by name, with its usage line, how many arguments it takes, whether it needs a
// running world, and the function that runs it. Families of commands register themselves
// from beside the code they drive (`RegisterXCommands(CommandTable&)`); the table itself
// knows none of them. A command answers a JSON object; to refuse, it throws CommandError
// before changing anything, and the channel answers {"error": message}.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/registry/TPCObjectsManager.hpp"

namespace engine {
class Scene;
class GameLoop;
}  // namespace engine

namespace QVTPC {

class HeadlessGame;
class CommandTable;

// Thrown by a command to answer {"error": what()} with nothing changed.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Numbers on the channel and on the command line are decimal only: an optional sign and
// digits; floats may add a fraction and an exponent. Hexadecimal, octal prefixes, empty
// text, trailing characters, NaN and infinities are refused with "bad WHAT \"text\"";
// a value outside the type's range is refused too (a float that underflows reads as the
// tiny value or zero it rounds to).
int ParseInt(std::string_view s, const char* what);
std::int64_t ParseInt64(std::string_view s, const char* what);
std::uint64_t ParseUnsigned64(std::string_view s, const char* what);
double ParseDouble(std::string_view s, const char* what);
float ParseFloat(std::string_view s, const char* what);
// A record identity: a decimal integer of zero or more.
int ParseId(std::string_view s);

// What a running command may reach.
struct CommandContext {
    HeadlessGame& game;
    const CommandTable& table;

    engine::Scene* scene() const;
    engine::GameLoop* loop() const;
};

using CommandFn = std::function<nlohmann::json(CommandContext&, const std::vector<std::string>& args)>;

struct CommandSpec {
    std::string name;
    std::string usage;  // "take USER ITEM": shown when the argument count is wrong
    int minArgs = 0;    // arguments after the name
    int maxArgs = 0;
    bool needsWorld = true;
    CommandFn run;
};

class CommandTable {
  public:
    // A second command of the same name is a programming error and throws.
    void Add(CommandSpec command);
    const CommandSpec* Find(std::string_view name) const;
    // Every command in name order.
    std::vector<const CommandSpec*> All() const;
    bool empty() const { return commands_.empty(); }

    // Runs one split command line (args[0] is the name): checks the name, the argument
    // count and the world, then the command. Throws CommandError on refusal.
    nlohmann::json Run(CommandContext& ctx, const std::vector<std::string>& args) const;

  private:
    std::map<std::string, CommandSpec, std::less<>> commands_;
};

// The errors logged while it lives (for answers that must say why something the log
// explains did not happen).
class LoggedErrors {
  public:
    LoggedErrors();
    ~LoggedErrors();
    LoggedErrors(const LoggedErrors&) = delete;
    LoggedErrors& operator=(const LoggedErrors&) = delete;
    std::vector<std::string> Take();

  private:
    int handle_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Why the text is not valid UTF-8 (the first bad byte and its index), or empty.
std::string Utf8Problem(std::string_view text);

// The record of the identity text, as the kind a command needs; refuses with a reason.
template <typename T>
T& RecordArg(const std::string& idText, const char* what) {
    int id = ParseId(idText);
    BaseTPCGameObject* r = TPCObjectsManager::Get(id);
    if (!r) throw CommandError("no record " + std::to_string(id));
    auto* t = dynamic_cast<T*>(r);
    if (!t) throw CommandError("record " + std::to_string(id) + " is not " + what);
    return *t;
}

}  // namespace QVTPC
