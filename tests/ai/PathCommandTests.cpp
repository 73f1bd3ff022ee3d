// The path command on the test valley's navigation mesh.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

namespace {

using namespace QVTPC;
using nlohmann::json;

// Sends text commands to the headless game of the valley fixture and checks the json that comes
// back. One test asks for a route between two people and measures the returned points again; the
// other separates commands that cannot be read from points that are readable but off the mesh. At
// writes a position as three numbers with six decimals, the form the command expects.
class PathCommandTest : public ValleyTest {
  protected:
    static std::string At(const engine::Vector3& p) {
        return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
    }
};

TEST_F(PathCommandTest, RouteBetweenTwoPeopleOfTheValley) {
    auto people = TPCObjectsManager::GetAll<HumanoidObject>(true);
    ASSERT_GE(people.size(), 2u);
    const engine::Vector3 from = people[0]->Position(), to = people[1]->Position();
    json r = game->Execute("path " + At(from) + " " + At(to));
    ASSERT_EQ(r["status"], "complete") << r.dump();
    const auto& pts = r["points"];
    ASSERT_GE(pts.size(), 2u);
    EXPECT_FLOAT_EQ(pts.front()[0].get<float>(), from.x);
    EXPECT_FLOAT_EQ(pts.back()[2].get<float>(), to.z);
    // The length is added up again from the corners, since the reported value must describe the
    // returned points. It also cannot be shorter than the straight line.
    float walked = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const engine::Vector3 a(pts[i - 1][0], pts[i - 1][1], pts[i - 1][2]), b(pts[i][0], pts[i][1], pts[i][2]);
        walked += engine::Vector3::Distance(a, b);
    }
    EXPECT_NEAR(r["length"].get<float>(), walked, 1e-3f);
    EXPECT_GE(r["length"].get<float>(), engine::Vector3::Distance(from, to) - 1e-3f);
}

TEST_F(PathCommandTest, BadPointsAnswerAnErrorOrAClearStatus) {
    // Not finite, one number short, hexadecimal or plain letters: none of these is a usable point,
    // so the answer is an error, not a route status.
    for (const char* bad : {"path nan 0 0 1 0 1", "path 0 0 0 1 0 inf", "path 0 0 0 1 0", "path 0x1 0 0 1 0 1",
                            "path a b c d e f"}) {
        json r = game->Execute(bad);
        EXPECT_TRUE(r.contains("error")) << bad << " -> " << r.dump();
    }
    json off = game->Execute("path 0 500 0 1 0 1");
    EXPECT_EQ(off["status"], "invalid") << off.dump();
    EXPECT_EQ(off["points"].size(), 0u);
    EXPECT_EQ(off["reason"], "the start is off the navigation mesh");
    // The exponent form is read as a number, so this fails at the mesh and not in parsing.
    json offEnd = game->Execute("path 0 0 0 1e6 0 1");
    EXPECT_EQ(offEnd["status"], "invalid");
    EXPECT_EQ(offEnd["reason"], "the end is off the navigation mesh");
}

}  // namespace
