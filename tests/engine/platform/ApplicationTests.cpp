/*
 * Checks the process-wide application settings: where persistent data is kept, the version, the
 * frame rate target and the quit request. The data directory tests change environment variables
 * through a guard that restores them when it goes out of scope, and use paths under the fixture's
 * root_. Because the settings are static and outlive a single test, the tests reset or restore
 * some of them around their checks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "tests/engine/platform/PlatformFixture.hpp"

using engine::Application;

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class EnvGuard {
  public:
    // A null value removes the variable, while an empty string sets it to empty; the cases below
    // rely on the difference.
    void Set(const char* name, const char* value) {
        // Only the first change of a name records the old value, so setting it twice still
        // restores what was there before the guard.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

  private:
    // nullopt marks a variable that was not set at all and must be removed again, not restored as
    // empty.
    std::map<std::string, std::optional<std::string>> saved_;
};

class ApplicationTest : public skvtest::PlatformTest {};

TEST_F(ApplicationTest, DataDirectoryComesFromOverrideThenEnvironment) {
    // The three variables are listed in order of precedence. An empty one counts as unset, and a
    // relative XDG path is passed over in favour of HOME.
    struct Case {
        std::optional<std::string> skolvaran, xdg, home;
        std::string expected;  // relative to root_
    };
    const std::string r = root_.string();
    const std::vector<Case> cases = {
        {std::nullopt, r + "/xdg", r + "/home", "xdg/skolvaran"},
        {r + "/own", r + "/xdg", r + "/home", "own"},
        {std::nullopt, std::nullopt, r + "/home", "home/.local/share/skolvaran"},
        {"", "", r + "/home", "home/.local/share/skolvaran"},
        {std::nullopt, "relative/xdg", r + "/home", "home/.local/share/skolvaran"},
    };
    // Drops any explicitly set path, which would otherwise win over the environment in every case.
    Application::ResetPersistentDataPath();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // Lives for one pass, so each case starts from the original environment. The path has to
        // be worked out anew on each call for the cases to differ.
        EnvGuard env;
        env.Set("SKOLVARAN_DATA_DIR", c.skolvaran ? c.skolvaran->c_str() : nullptr);
        env.Set("XDG_DATA_HOME", c.xdg ? c.xdg->c_str() : nullptr);
        env.Set("HOME", c.home ? c.home->c_str() : nullptr);
        const auto path = Application::persistentDataPath();
        EXPECT_EQ(path, root_ / c.expected) << "case " << i;
        EXPECT_TRUE(std::filesystem::is_directory(path)) << "created on first use, case " << i;
    }
    EnvGuard env;
    env.Set("SKOLVARAN_DATA_DIR", (r + "/own").c_str());
    // An explicitly set path beats even the highest-ranking variable.
    Application::SetPersistentDataPath(root_ / "cli");
    EXPECT_EQ(Application::persistentDataPath(), root_ / "cli");
}

TEST_F(ApplicationTest, UnusableDataDirectoryIsAClearError) {
    skvtest::WriteFile(root_ / "file", "x");
    // A regular file stands where a parent folder is needed. Setting the path is accepted; the
    // error comes when the path is asked for and the folder can't be created.
    Application::SetPersistentDataPath(root_ / "file" / "sub");
    EXPECT_THROW(Application::persistentDataPath(), std::runtime_error);
    EXPECT_THROW(Application::SetPersistentDataPath(""), std::invalid_argument);
}

TEST_F(ApplicationTest, VersionFrameRateAndQuit) {
    EXPECT_EQ(Application::version(), "1.0");
    Application::SetVersion("1.2");
    EXPECT_EQ(Application::version(), "1.2");
    // Puts back the value that the first check of this test expects.
    Application::SetVersion("1.0");

    Application::SetTargetFrameRate(30);
    EXPECT_EQ(Application::targetFrameRate(), 30);
    // Zero is stored as -1 rather than kept as a rate.
    Application::SetTargetFrameRate(0);
    EXPECT_EQ(Application::targetFrameRate(), -1);

    EXPECT_FALSE(Application::isQuitRequested());
    Application::Quit();
    EXPECT_TRUE(Application::isQuitRequested());
    Application::ResetQuit();
    EXPECT_FALSE(Application::isQuitRequested());
}

}  // namespace
