// The inspector's JSON: float text, dump and rebuild, and errors in a dump.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>

#include "core/save/SaveError.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/SaveJson.hpp"
#include "tests/core/save/MonoTool.hpp"
#include "tests/core/save/SaveFixtures.hpp"

namespace {

using namespace QVTPC::save;

// Each text is the shortest digit string that reads back to the same float, so 123456790.0f, held
// as 123456792, prints as 123456790. The table keeps plain notation from 0.000001 up to 123456790
// and expects an exponent at 1e-7 and 1e21. Negative zero prints as -0.0, which keeps its sign,
// while 0 and 5 carry no fraction.
TEST(SaveJson, FloatTextIsShortestAndLaidOutPlainly) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0.0"},
        {0.1f, "0.1"},
        {-3.25f, "-3.25"},
        {5.0f, "5"},
        {87.33333f, "87.33333"},
        {1234567.9f, "1234567.9"},
        {123456790.0f, "123456790"},
        {16777216.0f, "16777216"},
        {1e21f, "1e+21"},
        {3.4e38f, "3.4e+38"},
        {1e-7f, "1e-7"},
        {0.000001f, "0.000001"},
        {1.5e-6f, "0.0000015"},
        {1.17549435e-38f, "1.1754944e-38"},
        {1e-45f, "1e-45"},
        {359.99f, "359.99"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.value), c.text) << c.text;
}

TEST(SaveJson, FloatTextReadsBackToTheSameFloat) {
    // The fixed seed gives the same bit patterns on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        // NaN and the infinities are dumped as quoted text, which NonFiniteFloatsSurviveAsText
        // covers.
        if (!std::isfinite(f)) continue;
        const std::string s = FormatFloat(f);
        float back = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), back);
        // The end pointer must reach the end of the text: from_chars also succeeds on a valid
        // prefix and would hide trailing characters.
        ASSERT_TRUE(ec == std::errc() && p == s.data() + s.size()) << s;
        // Bits are compared because == holds 0.0 and -0.0 equal and would miss a lost sign.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(f)) << s;
    }
}

TEST(SaveJson, DumpAndBuildGiveBackTheSameText) {
    for (const char* name : {"reference_list.json", "reference_array.json"}) {
        const std::string text = savetest::ReadFileText(savetest::DataDir() / name);
        EXPECT_EQ(DumpJson(ParseJson(text)), text) << name;
        // This pass also goes through the binary format, so a value lost by either WriteSave or
        // ReadSave shows up as changed text.
        EXPECT_EQ(DumpJson(ReadSave(WriteSave(ParseJson(text)))), text) << name;
    }
}

TEST(SaveJson, NonFiniteFloatsSurviveAsText) {
    auto w = savetest::SmallWorld();
    w.records[0]->_serializeblePosition->_posX = std::nanf("");
    w.records[0]->_serializeblePosition->_posY = INFINITY;
    w.records[0]->_serializeblePosition->_posZ = -INFINITY;
    const std::string text = DumpJson(w);
    // JSON has no number for these values, so they are stored as strings. The search text also
    // fixes the member order and the spacing between members.
    EXPECT_NE(text.find("\"_posX\": \"NaN\", \"_posY\": \"Infinity\", \"_posZ\": \"-Infinity\""),
              std::string::npos);
    auto back = ParseJson(text);
    EXPECT_TRUE(std::isnan(back.records[0]->_serializeblePosition->_posX));
    // The texts are compared, not the floats, because NaN is unequal even to itself.
    EXPECT_EQ(DumpJson(back), text);
}

TEST(SaveJson, BadDumpsNameThePlace) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Each dump carries one fault, and the message must name the member or record at fault.
    // 4294967296 is 2^32, too large for 32 bits signed or unsigned; a pose with only _posX must be
    // reported by its nested path, _serializeblePosition._posY.
    const Case cases[] = {
        {"{\"root\": \"list\", \"records\": [", "not valid JSON"},
        {"{\"root\": \"tree\", \"records\": []}", "\"root\""},
        {"{\"root\": \"list\", \"records\": [{\"class\": \"QVTPC.Dragon\"}]}",
         "record 0: unknown class \"QVTPC.Dragon\""},
        {"{\"root\": \"list\", \"records\": [{\"class\": \"QVTPC.WeatherObject\", \"_uniqID\": 1, "
         "\"_prefubID\": -1, "
         "\"_serializeblePosition\": null}]}",
         "_currentTime: missing"},
        {"{\"root\": \"list\", \"records\": [{\"class\": \"QVTPC.BaseTPCGameObject\", \"_uniqID\": 1.5, "
         "\"_prefubID\": -1, "
         "\"_serializeblePosition\": null}]}",
         "_uniqID: expected an integer"},
        {"{\"root\": \"list\", \"records\": [{\"class\": \"QVTPC.BaseTPCGameObject\", \"_uniqID\": "
         "4294967296, "
         "\"_prefubID\": -1, \"_serializeblePosition\": null}]}",
         "out of 32-bit range"},
        {"{\"root\": \"list\", \"records\": [{\"class\": \"QVTPC.BaseTPCGameObject\", \"_uniqID\": 1, "
         "\"_prefubID\": -1, "
         "\"_serializeblePosition\": null, \"_extra\": 3}]}",
         "unknown member \"_extra\""},
        {"{\"root\": \"list\", \"records\": [{\"class\": \"QVTPC.BaseTPCGameObject\", \"_uniqID\": 1, "
         "\"_prefubID\": -1, "
         "\"_serializeblePosition\": {\"_posX\": 1}}]}",
         "_serializeblePosition._posY: missing"},
    };
    for (const auto& c : cases) {
        try {
            ParseJson(c.json);
            // ADD_FAILURE does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.json;
        } catch (const SaveError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
