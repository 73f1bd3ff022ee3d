/*
 * Covers two layers of content loading: Resources, which turns a name such as "scenes/valley" into
 * a JSON file below the content root, and the typed readers in engine::json, which take fields out
 * of a parsed document. Both report trouble as ContentError, and the tests check its text because
 * it has to lead a content author to the file and place. The Resources tests use the fixture's
 * temporary folders, while the reader tests parse strings and need no files.
 */
#include <gmock/gmock.h>

#include <functional>

#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Resources.hpp"
#include "tests/engine/platform/PlatformFixture.hpp"

using engine::ContentError;
using engine::Resources;
using skvtest::WriteFile;
using ::testing::HasSubstr;

namespace {

class ResourcesTest : public skvtest::PlatformTest {};

// Runs `fn` and returns the ContentError message, or fails the test.
template <typename Fn>
std::string ContentErrorOf(Fn fn) {
    // Only ContentError is caught; another exception type leaves the helper and fails the test by
    // itself.
    try {
        fn();
    } catch (const ContentError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no ContentError";
    return {};
}

TEST_F(ResourcesTest, LoadsNestedNamesFromTheContentRoot) {
    WriteFile(content_ / "scenes" / "valley.json", R"({"nodes": []})");
    EXPECT_EQ(Resources::LoadJson("scenes/valley")["nodes"].size(), 0u);
    EXPECT_TRUE(Resources::Exists("scenes/valley"));
    EXPECT_FALSE(Resources::Exists("scenes/hill"));
}

TEST_F(ResourcesTest, NamesThatCouldEscapeTheContentFolderAreRejected) {
    // The target really exists, so "../secret" must fail because of its name and not because the
    // file is absent.
    WriteFile(root_ / "secret.json", "{}");
    std::filesystem::create_directories(content_ / "scenes");
    // "link/secret" looks harmless as text; only following the link shows that it leads out of the
    // content folder.
    std::filesystem::create_symlink(root_, content_ / "link");
    // The length 3 keeps the zero byte in the name; without it the string would end after "a".
    for (const std::string& name : std::vector<std::string>{
             "../secret", "scenes/../../secret", "/etc/passwd", "~/x", "scenes\\..\\x", "", "scenes//valley",
             "scenes/", "./GameDataBase", "scenes/./valley", std::string("a\0b", 3), "link/secret"}) {
        EXPECT_THROW(Resources::LoadJson(name), ContentError) << name;
        EXPECT_THROW(Resources::ResolvePath(name), ContentError) << name;
    }
    EXPECT_THAT(ContentErrorOf([] { Resources::LoadJson("../secret"); }), HasSubstr("\"../secret\""));
}

TEST_F(ResourcesTest, SyntaxErrorsNameTheFileLineAndColumn) {
    // The unfinished word is on the third line, hence the 3 in the expected prefix. The column is
    // left open.
    WriteFile(content_ / "GameDataBase.json", "{\n  \"a\": 1,\n  \"b\": tru\n}\n");
    const auto msg = ContentErrorOf([] { Resources::LoadJson("GameDataBase"); });
    EXPECT_THAT(msg, ::testing::StartsWith("GameDataBase.json:3:"));
    EXPECT_THAT(msg, HasSubstr("syntax error"));

    WriteFile(content_ / "cut.json", "{\"a\": [1, 2");
    EXPECT_THAT(ContentErrorOf([] { Resources::LoadJson("cut"); }), ::testing::StartsWith("cut.json:1:"));
    EXPECT_THAT(ContentErrorOf([] { Resources::LoadJson("absent"); }),
                HasSubstr("absent.json: file not found"));
    // Well formed, but a number no double holds: still a content error naming the file.
    WriteFile(content_ / "huge.json", "{\"a\": 1E2222}");
    EXPECT_THAT(ContentErrorOf([] { Resources::LoadJson("huge"); }), ::testing::StartsWith("huge.json: "));
}

TEST_F(ResourcesTest, ContentRootFollowsTheEnvironmentUnlessSet) {
    // A root set by code wins over the environment, and the fixture has set one, so it must be
    // dropped first.
    Resources::ResetContentRoot();
    ::setenv("SKOLVARAN_CONTENT", content_.c_str(), 1);
    EXPECT_EQ(Resources::ContentRoot(), content_);
    ::unsetenv("SKOLVARAN_CONTENT");
    // With neither a set root nor the variable, the built-in folder applies. This also shows that
    // the variable's earlier value was not kept.
    EXPECT_EQ(Resources::ContentRoot(), std::filesystem::path(SKV_CONTENT_DIR));
}

namespace json = engine::json;

// One read from one small document; message is a part of the expected error text.
struct ReadCase {
    const char* doc;
    std::function<void(const nlohmann::json&, const json::JsonPlace&)> read;
    const char* message;  // empty: must succeed
};

TEST(JsonReadTest, TypedReadsNameTheFileAndPointer) {
    // Several numbers sit just past a limit: 4294967296 is 2^32 and must not wrap to 0 as an int,
    // and 1e300 fits a double but not a float. In the key "a/b~c" the pointer writes "/" as "~1"
    // and "~" as "~0", so that the slash is not taken for a new step.
    const std::vector<ReadCase> cases = {
        {R"({"radius": "big"})", [](auto& j, auto& p) { json::Require<float>(j, "radius", p); },
         "scene.json: /nodes/3/components/0/radius: expected number, found string"},
        {R"({})", [](auto& j, auto& p) { json::Require<int>(j, "count", p); },
         "scene.json: /nodes/3/components/0: missing field \"count\""},
        {R"({"count": 2.5})", [](auto& j, auto& p) { json::Require<int>(j, "count", p); },
         "/components/0/count: expected integer, found number"},
        {R"({"count": 4294967296})", [](auto& j, auto& p) { json::Require<int>(j, "count", p); },
         "/count: integer out of range"},
        {R"({"n": -1})", [](auto& j, auto& p) { json::Require<unsigned>(j, "n", p); },
         "/n: unsigned integer out of range"},
        {R"({"f": 1e300})", [](auto& j, auto& p) { json::Require<float>(j, "f", p); },
         "/f: number out of range"},
        {R"({"on": 1})", [](auto& j, auto& p) { json::Optional<bool>(j, "on", false, p); },
         "/on: expected boolean, found integer"},
        {R"({"pos": [1, 2]})", [](auto& j, auto& p) { json::Require<engine::Vector3>(j, "pos", p); },
         "/pos: expected 3 numbers"},
        {R"({"pos": [1, "2", 3]})", [](auto& j, auto& p) { json::Require<engine::Vector3>(j, "pos", p); },
         "/pos/1: expected number"},
        {R"({"pos": {"x": 1, "y": 2}})",
         [](auto& j, auto& p) { json::Require<engine::Vector3>(j, "pos", p); }, "/pos: missing field \"z\""},
        {R"({"a/b~c": 1})", [](auto& j, auto& p) { json::Require<std::string>(j, "a/b~c", p); },
         "/components/0/a~1b~0c: expected string"},
        {R"([1])", [](auto& j, auto& p) { json::Require<int>(j, "x", p); },
         "/components/0: expected object, found array"},
        {R"({"list": {}})", [](auto& j, auto& p) { json::RequireArray(j, "list", p); },
         "/list: expected array"},
        {R"({"count": 3, "pos": {"x": 1, "y": 2, "z": 3}, "f": null})",
         [](auto& j, auto& p) {
             EXPECT_EQ(json::Require<int>(j, "count", p), 3);
             EXPECT_EQ(json::Optional<int>(j, "absent", 9, p), 9);
             // A null field counts as absent, so the default is returned.
             EXPECT_EQ(json::Optional<float>(j, "f", 1.5f, p), 1.5f);
             EXPECT_EQ(json::Require<engine::Vector3>(j, "pos", p), engine::Vector3(1, 2, 3));
         },
         ""},
    };
    // Each "/" adds one step, giving /nodes/3/components/0. The documents hold only the innermost
    // object, so this prefix in the messages comes from the place and not from the JSON.
    const json::JsonPlace place = json::JsonPlace("scene.json") / "nodes" / 3 / "components" / 0;
    for (const auto& c : cases) {
        const auto doc = nlohmann::json::parse(c.doc);
        if (*c.message == '\0') {
            EXPECT_NO_THROW(c.read(doc, place)) << c.doc;
            continue;
        }
        try {
            c.read(doc, place);
            ADD_FAILURE() << "accepted " << c.doc;
        } catch (const ContentError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.doc;
        }
    }
    // A place without steps prints "(root)" in place of an empty pointer.
    EXPECT_EQ(json::JsonPlace("x.json").str(), "x.json: (root)");
}

}  // namespace
