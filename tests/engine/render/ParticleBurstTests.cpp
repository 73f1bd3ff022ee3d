// Particle bursts: where the particles fly (within the cone, falling with gravity), how they
// fade and end, that the same burst is the same every time, fewer at lower density, and
// the content errors of bad settings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/math/Quaternion.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/render/ParticleBurst.hpp"
#include "engine/render/RenderComponents.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace {

using engine::Billboard;
using engine::ParticleBurst;
using engine::Vector3;
using nlohmann::json;

// The density is static, so one value holds for all bursts in the process. It is set to 1 before
// each test and put back afterwards, because some tests lower it.
class ParticleBurstTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::RegisterRenderComponents();
        ParticleBurst::density = 1;
    }
    // gtest calls this even when an ASSERT ended the test early, so a lowered density cannot reach
    // the next test.
    void TearDown() override { ParticleBurst::density = 1; }
    ParticleBurst* Build(const json& burst, const Vector3& at = {}) {
        json tmpl = {{"name", "Burst"}, {"components", json::array({burst})}};
        engine::Node* n = scene.Instantiate(tmpl, nullptr, engine::json::JsonPlace("prefabs/effects/Burst.json"));
        n->SetPosition(at);
        return n->GetComponent<ParticleBurst>();
    }
    // Sets the age directly instead of running frames, so a burst can be sampled at any moment and
    // in any order. The age stays set after the call, and later reads of the burst see it.
    static std::vector<Billboard> At(const ParticleBurst& b, float age) {
        const_cast<ParticleBurst&>(b).age = age;
        std::vector<Billboard> out;
        b.Emit(out);
        return out;
    }
    engine::Scene scene;
};

TEST_F(ParticleBurstTest, ParticlesLeaveWithinTheConeFallAndFadeOut) {
    // With no speed jitter all particles leave at exactly 4 m/s, so they share one flight distance
    // and differ only in direction and lifetime.
    ParticleBurst* b = Build({{"type", "ParticleBurst"}, {"count", 40}, {"speed", 4}, {"speedJitter", 0},
                              {"spread", 20}, {"gravity", 10}, {"lifetime", 1}, {"color", "#ff0000"},
                              {"endColor", "#ff000000"}},
                             {1, 2, 3});
    b->node()->SetRotation(engine::Quaternion::LookRotation(Vector3::right()));  // thrown along +x
    ASSERT_EQ(At(*b, 0).size(), 40u);
    for (const Billboard& p : At(*b, 0)) EXPECT_LT(Vector3::Distance(p.position, {1, 2, 3}), 1e-4f);
    const auto later = At(*b, 0.25f);
    ASSERT_EQ(later.size(), 40u) << "every particle lives at least 60 % of the lifetime";
    for (const Billboard& p : later) {
        const Vector3 d = p.position - Vector3{1, 2, 3};
        // 4 m/s for 0.25 s within 20 degrees of +x, and 0.3125 m fallen.
        const Vector3 flight = d + Vector3{0, 0.5f * 10 * 0.0625f, 0};
        // With the fall added back, only the straight throw is left: 4 x 0.25 = 1 m.
        EXPECT_NEAR(flight.magnitude(), 1.0f, 1e-3f);
        EXPECT_LE(Vector3::Angle(flight, Vector3::right()), 20.5f);
        // Lifetimes run from 0.6 to 1 s, so at 0.25 s a particle is between 25 and 42 % through
        // its life. A straight fade from 1 to 0 would leave alpha between 0.58 and 0.75, inside
        // this band.
        EXPECT_LT(p.color.a, 1.0f);
        EXPECT_GT(p.color.a, 0.5f);
    }
    EXPECT_TRUE(At(*b, 1.01f).empty()) << "all gone after the lifetime";
    // Reads the age of 1.01 left by the call just above, so the order of these two lines matters.
    EXPECT_TRUE(b->Finished());
}

TEST_F(ParticleBurstTest, TheSameBurstLooksTheSameAndLowerDensityDrawsFewer) {
    ParticleBurst* a = Build({{"type", "ParticleBurst"}, {"count", 30}});
    // The scatter belongs to the burst and is not drawn anew by each Emit, or the particles would
    // jump from frame to frame.
    const auto first = At(*a, 0.3f), again = At(*a, 0.3f);
    ASSERT_EQ(first.size(), again.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].position, again[i].position);
    ParticleBurst* b = Build({{"type", "ParticleBurst"}, {"count", 30}});
    EXPECT_NE(At(*b, 0.3f)[0].position, first[0].position) << "another burst scatters its own way";
    ParticleBurst::density = 0.35f;
    // 30 x 0.35 = 10.5, which has to come out as 11. At age 0 no particle has died yet, so the
    // count shows the density alone.
    EXPECT_EQ(At(*a, 0.0f).size(), 11u);
    ParticleBurst::density = 0.0f;
    EXPECT_EQ(At(*a, 0.0f).size(), 1u) << "a burst always shows something";
}

TEST_F(ParticleBurstTest, DustRisesAlongWorldUpAndStreaksFollowTheMotion) {
    ParticleBurst* dust = Build({{"type", "ParticleBurst"}, {"axis", "up"}, {"spread", 0}, {"speed", 1},
                                 {"speedJitter", 0}, {"gravity", -1}, {"drag", 2}, {"lifetime", 2}});
    // Turning the node to +x must change nothing: the "up" axis is the world's, so x stays 0
    // below.
    dust->node()->SetRotation(engine::Quaternion::LookRotation(Vector3::right()));
    // The shortest life is 60 % of 2 s, or 1.2 s, so the particles are still there at age 1. Drag
    // slows the throw but not the rise: about 0.432 + 0.5 = 0.932 m.
    for (const Billboard& p : At(*dust, 1)) {
        EXPECT_NEAR(p.position.x, 0, 1e-4f);
        // (1 - e^-2) / 2 up by the throw, plus half a metre risen.
        EXPECT_NEAR(p.position.y, (1 - std::exp(-2.0f)) / 2 + 0.5f, 1e-3f);
    }
    // Without gravity each particle flies straight out from the origin, so its position also gives
    // its direction of motion.
    ParticleBurst* sparks = Build({{"type", "ParticleBurst"}, {"streaks", true}, {"glow", true}, {"gravity", 0}});
    for (const Billboard& p : At(*sparks, 0.1f)) {
        // A zero streak has no direction to normalise, so this stops the test before the next
        // check.
        ASSERT_GT(p.streak.magnitude(), 0);
        EXPECT_GT(Vector3::Dot(p.streak.normalized(), p.position.normalized()), 0.99f);
    }
}

TEST_F(ParticleBurstTest, BadSettingsAreContentErrorsAtTheirPlace) {
    struct Case {
        json field;
        const char* where;
    } cases[] = {{{{"count", -1}}, "/count"},     {{{"spread", 181}}, "/spread"},
                 {{{"axis", "down"}}, "/axis"},   {{{"speedJitter", 2}}, "/speedJitter"},
                 {{{"colour", "#fff"}}, "/colour"}, {{{"lifetime", "long"}}, "/lifetime"}};
    for (const Case& c : cases) {
        json burst = {{"type", "ParticleBurst"}};
        // Adds one bad field to a burst that is otherwise valid, so the error can only come from
        // that field.
        burst.update(c.field);
        try {
            Build(burst);
            ADD_FAILURE() << c.field.dump() << " was accepted";
        } catch (const engine::ContentError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
    }
}

}  // namespace
