// The command table: look-up, argument counts, the world requirement, duplicate names.
#include <gtest/gtest.h>

#include "simulation/CommandTable.hpp"
#include "simulation/HeadlessGame.hpp"

using namespace QVTPC;
using nlohmann::json;

namespace {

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
    EXPECT_EQ(game.Execute("echo 1 2")["args"], json::array({"echo", "1", "2"}));
    struct Case {
        const char* line;
        const char* error;
    };
    for (const Case& c : {Case{"echo", "usage: echo A [B]"}, Case{"echo 1 2 3", "usage: echo A [B]"},
                          Case{"needs", "no world: start one with new-game or load"},
                          Case{"nothing", "unknown command \"nothing\""}}) {
        json a = game.Execute(c.line);
        EXPECT_EQ(a.value("error", ""), c.error) << c.line << " -> " << a.dump();
    }
    ASSERT_NE(game.commands().Find("echo"), nullptr);
    EXPECT_EQ(game.commands().Find("echo")->usage, "echo A [B]");
    EXPECT_EQ(game.commands().Find("ech"), nullptr);
}

TEST(CommandTableTest, ASecondCommandOfTheSameNameIsAProgrammingError) {
    CommandTable t;
    Echo(t);
    EXPECT_THROW(Echo(t), std::logic_error);
    EXPECT_EQ(t.All().size(), 2u);
}
