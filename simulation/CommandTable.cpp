// The command table and the channel's decimal number parsers.
#include "simulation/CommandTable.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/platform/Log.hpp"
#include "simulation/HeadlessGame.hpp"

namespace QVTPC {

namespace {

// Quotes the whole text as typed, sign included, which is why the parsers keep the original `s`
// beside the view they strip. [[noreturn]] lets them carry on after a call knowing the text
// passed.
[[noreturn]] void Bad(std::string_view s, const char* what) {
    throw CommandError(std::string("bad ") + what + " \"" + std::string(s) + "\"");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign and one or more digits, nothing else.
std::string_view IntegerDigits(std::string_view s, const char* what, bool& negative) {
    negative = false;
    std::string_view d = s;
    if (!d.empty() && (d.front() == '+' || d.front() == '-')) {
        negative = d.front() == '-';
        d.remove_prefix(1);
    }
    if (d.empty()) Bad(s, what);
    // A second sign fails here: "+-5" loses its plus, then the minus is not a digit.
    for (char c : d)
        if (!IsDigit(c)) Bad(s, what);
    return d;
}

template <typename T>
T ParseIntegral(std::string_view s, const char* what) {
    bool negative = false;
    std::string_view d = IntegerDigits(s, what, negative);
    if constexpr (std::is_unsigned_v<T>) {
        if (negative) {
            // "-0" is zero; any other negative number has no unsigned value.
            if (d.find_first_not_of('0') != std::string_view::npos)
                throw CommandError(std::string("bad ") + what + " \"" + std::string(s) + "\": not negative");
        }
    }
    // from_chars takes a leading minus but no plus; hand it the sign it understands.
    std::string text = (negative && std::is_signed_v<T> ? "-" : "") + std::string(d);
    T v{};
    // The sign goes in with the digits so the lowest value parses directly: "-2147483648" fits an
    // int, while its magnitude alone would not. For unsigned types the minus is dropped, so "-0"
    // reads as "0".
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (ec == std::errc::result_out_of_range)
        throw CommandError(std::string("bad ") + what + " \"" + std::string(s) + "\": out of range");
    if (ec != std::errc() || p != text.data() + text.size()) Bad(s, what);
    return v;
}

}  // namespace

int ParseInt(std::string_view s, const char* what) {
    return ParseIntegral<int>(s, what);
}

std::int64_t ParseInt64(std::string_view s, const char* what) {
    return ParseIntegral<std::int64_t>(s, what);
}

std::uint64_t ParseUnsigned64(std::string_view s, const char* what) {
    return ParseIntegral<std::uint64_t>(s, what);
}

double ParseDouble(std::string_view s, const char* what) {
    // sign? digits* ('.' digits*)? ([eE] sign? digits+)? with at least one mantissa digit.
    std::string_view d = s;
    bool negative = false;
    if (!d.empty() && (d.front() == '+' || d.front() == '-')) {
        negative = d.front() == '-';
        d.remove_prefix(1);
    }
    std::size_t i = 0, mantissaDigits = 0;
    // Counts so that the value is 0.d1d2... times ten to this power, d1 being the first nonzero
    // digit: "12.5" gives 2, "0.001" gives -2.
    long long leadingExponent = 0;  // decimal magnitude of the mantissa, for range errors
    bool seenNonZero = false, seenPoint = false;
    // Stops at a second point, so "1.2.3" leaves characters over and is refused below. ".5" and
    // "5." both pass.
    for (; i < d.size() && (IsDigit(d[i]) || (d[i] == '.' && !seenPoint)); ++i) {
        if (d[i] == '.') {
            seenPoint = true;
            continue;
        }
        ++mantissaDigits;
        if (d[i] != '0' && !seenNonZero) seenNonZero = true;
        if (seenNonZero && !seenPoint) ++leadingExponent;
        if (!seenNonZero && seenPoint) --leadingExponent;
    }
    if (mantissaDigits == 0) Bad(s, what);
    long long exponent = 0;
    if (i < d.size() && (d[i] == 'e' || d[i] == 'E')) {
        std::size_t e = i + 1;
        bool expNegative = false;
        if (e < d.size() && (d[e] == '+' || d[e] == '-')) {
            expNegative = d[e] == '-';
            ++e;
        }
        if (e == d.size()) Bad(s, what);
        for (std::size_t k = e; k < d.size(); ++k) {
            if (!IsDigit(d[k])) Bad(s, what);
            // Stops growing once it reaches 100000, so a long run of exponent digits cannot
            // overflow; the remaining digits are still checked.
            if (exponent < 100000) exponent = exponent * 10 + (d[k] - '0');
        }
        if (expNegative) exponent = -exponent;
        i = d.size();
    }
    if (i != d.size()) Bad(s, what);

    std::string text = (negative ? "-" : "") + std::string(d);
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // from_chars gives the same error for too large and too small and leaves v untouched, so the
    // magnitude counted above decides: "1e400" gives 1 + 400 and is refused, "1e-400" gives 1 -
    // 400 and becomes zero with its sign kept.
    if (ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is refused.
        if (!seenNonZero || leadingExponent + exponent <= 0) return negative ? -0.0 : 0.0;
        throw CommandError(std::string("bad ") + what + " \"" + std::string(s) + "\": out of range");
    }
    if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) Bad(s, what);
    return v;
}

float ParseFloat(std::string_view s, const char* what) {
    double v = ParseDouble(s, what);
    // Checked while still a double, because converting a value beyond float's range is undefined:
    // "1e39" is refused here, though it parses as a double.
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        throw CommandError(std::string("bad ") + what + " \"" + std::string(s) + "\": out of range");
    return static_cast<float>(v);
}

int ParseId(std::string_view s) {
    int id = ParseInt(s, "identity");
    if (id < 0) Bad(s, "identity");
    return id;
}

LoggedErrors::LoggedErrors() {
    // The listener holds `this`, so the object must stay at one address; copying is deleted for
    // that reason. The text is copied because the message is only a view.
    handle_ = engine::Debug::AddListener([this](engine::LogLevel level, std::string_view message) {
        if (level != engine::LogLevel::Error) return;
        std::lock_guard lock(mutex_);
        lines_.emplace_back(message);
    });
}

LoggedErrors::~LoggedErrors() {
    // Runs before the members are destroyed, so the listener is unregistered while the mutex and
    // the list still exist.
    engine::Debug::RemoveListener(handle_);
}

std::vector<std::string> LoggedErrors::Take() {
    std::lock_guard lock(mutex_);
    // Leaves the list empty, so a later call returns only the errors logged since this one.
    return std::exchange(lines_, {});
}

std::string Utf8Problem(std::string_view text) {
    // The JSON library checks every string it writes; its message names the byte.
    try {
        (void)nlohmann::json(std::string(text)).dump();
        return {};
    } catch (const nlohmann::json::type_error& e) {
        std::string why = e.what();
        // Drops the library's leading "[json.exception...] " tag; a message without it is kept
        // whole.
        if (auto close = why.find("] "); why.rfind("[json.exception", 0) == 0 && close != std::string::npos)
            why.erase(0, close + 2);
        return why;
    }
}

engine::Scene* CommandContext::scene() const {
    // Asked anew at each call, so a command that starts or drops a world sees the change. Null
    // while no world runs.
    return game.scene();
}

engine::GameLoop* CommandContext::loop() const {
    return game.loop();
}

void CommandTable::Add(CommandSpec command) {
    if (command.name.empty() || !command.run || command.minArgs < 0 || command.maxArgs < command.minArgs)
        throw std::logic_error("bad command \"" + command.name + "\"");
    // Copied first because the command is moved into the map, and the duplicate message below
    // still needs the name.
    std::string name = command.name;
    if (!commands_.emplace(name, std::move(command)).second)
        throw std::logic_error("the command \"" + name + "\" is registered twice");
}

const CommandSpec* CommandTable::Find(std::string_view name) const {
    auto it = commands_.find(name);
    // The pointer stays good while other commands are added, since map entries do not move.
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<const CommandSpec*> CommandTable::All() const {
    std::vector<const CommandSpec*> all;
    for (const auto& [name, command] : commands_) all.push_back(&command);
    return all;
}

nlohmann::json CommandTable::Run(CommandContext& ctx, const std::vector<std::string>& args) const {
    // An empty list throws std::out_of_range here, not CommandError; HeadlessGame::Execute answers
    // blank lines before reaching this.
    const CommandSpec* command = Find(args.at(0));
    if (!command) throw CommandError("unknown command \"" + args[0] + "\"");
    // The name is not counted: three words make n = 2. Every check comes before the command runs,
    // so a refusal here changes nothing.
    const auto n = static_cast<long long>(args.size()) - 1;
    if (n < command->minArgs || n > command->maxArgs) throw CommandError("usage: " + command->usage);
    if (command->needsWorld && !ctx.game.started())
        throw CommandError("no world: start one with new-game or load");
    return command->run(ctx, args);
}

}  // namespace QVTPC
