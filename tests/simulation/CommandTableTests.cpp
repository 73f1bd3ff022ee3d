// The command table: look-up, argument counts, the world requirement, duplicate names.
#include <gtest/gtest.h>

#include "simulation/CommandTable.hpp"
#include "simulation/HeadlessGame.hpp"

using namespace QVTPC;
using nlohmann::json;

namespace {

// Checks how a command line is matched to a table entry and how its arguments are read as numbers.
// Echo fills a table with two commands: one takes one or two arguments and needs no world, the
// other takes none and needs one. HeadlessGame runs lines against that table and turns a refusal
// into an "error" field, while the table itself throws on a duplicate name. The number tests call
// the parsers directly and expect a CommandError for text that is malformed or out of range.
void Echo(CommandTable& t) {
    t.Add({"echo", "echo A [B]", 1, 2, false,
           [](CommandContext&, const std::vector<std::string>& a) { return json{{"args", a}}; }});
    t.Add({"needs", "needs", 0, 0, true, [](CommandContext&, const std::vector<std::string>&) {
               return json{{"ran", true}};
           }});
}

}  // namespace

TEST(CommandTableTest, RunsFoundCommandsAndRefusesTheRestWithAReason) {
    HeadlessGame game(Echo);
    // The handler receives the command name as element 0, although the limits of 1 and 2 count
    // only the arguments after it.
    EXPECT_EQ(game.Execute("echo 1 2")["args"], json::array({"echo", "1", "2"}));
    struct Case {
        const char* line;
        const char* error;
    };
    // Zero and three arguments fall on either side of the range 1 to 2. "needs" has a valid count
    // and is stopped only because no world was started.
    for (const Case& c : {Case{"echo", "usage: echo A [B]"}, Case{"echo 1 2 3", "usage: echo A [B]"},
                          Case{"needs", "no world: start one with new-game or load"},
                          Case{"nothing", "unknown command \"nothing\""}}) {
        json a = game.Execute(c.line);
        EXPECT_EQ(a.value("error", ""), c.error) << c.line << " -> " << a.dump();
    }
    // A fatal check, because the next line dereferences the result.
    ASSERT_NE(game.commands().Find("echo"), nullptr);
    EXPECT_EQ(game.commands().Find("echo")->usage, "echo A [B]");
    // Names must match in full; a prefix finds nothing.
    EXPECT_EQ(game.commands().Find("ech"), nullptr);
}

TEST(CommandTableTest, ASecondCommandOfTheSameNameIsAProgrammingError) {
    CommandTable t;
    Echo(t);
    // Throws at its first Add, so the second command is never reached and the table keeps its two
    // entries.
    EXPECT_THROW(Echo(t), std::logic_error);
    EXPECT_EQ(t.All().size(), 2u);
}

TEST(CommandNumbersTest, OnlyPlainDecimalNumbersAreRead) {
    struct Int {
        const char* text;
        bool ok;
        int value;
    };
    // value is read only where ok is true. "010" is ten, not octal eight, and 2147483648 is one
    // more than a 32-bit int holds.
    for (const Int& c : {Int{"0", true, 0}, Int{"-12", true, -12}, Int{"+7", true, 7}, Int{"0x10", false, 0},
                         Int{"010", true, 10}, Int{"1e3", false, 0}, Int{"", false, 0}, Int{"-", false, 0},
                         Int{"12a", false, 0}, Int{" 1", false, 0}, Int{"2147483648", false, 0}}) {
        if (c.ok) {
            EXPECT_EQ(ParseInt(c.text, "n"), c.value) << c.text;
        } else {
            EXPECT_THROW(ParseInt(c.text, "n"), CommandError) << c.text;
        }
    }
    struct Real {
        const char* text;
        bool ok;
        double value;
    };
    // The two ends of the range differ: 1e-400 is too small for a double and becomes zero, while
    // 1e400 is too large and is refused.
    for (const Real& c : {Real{"1.5", true, 1.5}, Real{"-2", true, -2}, Real{"+.5", true, 0.5},
                          Real{"3.", true, 3}, Real{"1e3", true, 1000}, Real{"2E-2", true, 0.02},
                          Real{"1e-50", true, 1e-50}, Real{"1e-400", true, 0}, Real{"0x10", false, 0},
                          Real{"0x1p3", false, 0}, Real{"nan", false, 0}, Real{"inf", false, 0},
                          Real{"-infinity", false, 0}, Real{"1e400", false, 0}, Real{".", false, 0},
                          Real{"1e", false, 0}, Real{"1.2.3", false, 0}, Real{"", false, 0}}) {
        if (c.ok) {
            EXPECT_DOUBLE_EQ(ParseDouble(c.text, "x"), c.value) << c.text;
        } else {
            EXPECT_THROW(ParseDouble(c.text, "x"), CommandError) << c.text;
        }
    }
    EXPECT_EQ(ParseFloat("1e-50", "x"), 0.0f);  // below a float's range: zero, not an error
    // Fits a double but exceeds the largest float, about 3.4e38, so the narrowing has to be
    // checked.
    EXPECT_THROW(ParseFloat("1e39", "x"), CommandError);
    EXPECT_EQ(ParseUnsigned64("18446744073709551615", "seed"), UINT64_MAX);
    // A minus sign must be refused outright, since C's unsigned parsing would wrap -1 to the
    // maximum. The second value is one past that maximum.
    for (const char* bad : {"-1", "18446744073709551616", "0x5EED"})
        EXPECT_THROW(ParseUnsigned64(bad, "seed"), CommandError) << bad;
    EXPECT_THROW(ParseId("-1"), CommandError);
    // EXPECT_THROW cannot look at the message, so it is caught by hand; FAIL covers the case where
    // nothing is thrown.
    try {
        ParseInt("0x10", "slot");
        FAIL();
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "bad slot \"0x10\"");
    }
}
