// Talking faces, jaws, chewing and voices on the character bodies.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "character/BaseVoiceController.hpp"
#include "character/CharacterFace.hpp"
#include "combat/CharContrActions.hpp"
#include "engine/platform/Resources.hpp"
#include "tests/character/CharacterFixture.hpp"

namespace {

using QVTPC::CCSingleActions;
using QVTPC::CharacterFace;
using QVTPC::EatingBlandShapeAnimator;
using QVTPC::JawBoneController;

// Remembers every opening it was told.
class RecordingFace : public CharacterFace {
  public:
    // CharacterFace moves the mouth through this virtual call, so overriding it shows every
    // opening without a mesh or a jaw bone.
    void SetVol(float v) override { vols.push_back(v); }
    std::vector<float> vols;
};

class FaceTest : public CharacterTest {
  protected:
    // The base set-up has to run first: it resets the view factory and creates the scene that
    // Ground builds in. The face's view step is installed before any test spawns a body, so that
    // the bodies get their faces.
    void SetUp() override {
        CharacterTest::SetUp();
        CharacterFace::InstallViewStep();
        Ground();
    }
};

TEST_F(FaceTest, ALineOpensTheMouthAtMostHalfAndClosesItAfterwards) {
    engine::Node* n = scene->CreateNode("face");
    auto& face = n->AddComponent<RecordingFace>();
    Steps(1);  // started: the mouth is shut
    ASSERT_FALSE(face.vols.empty());
    EXPECT_EQ(face.vols.back(), 0.0f);
    face.vols.clear();
    face.StartTalk(1.0f);
    EXPECT_TRUE(face.Talking());
    // The line lasts 1 s and the run 1.2 s, so the recording holds the whole line and its end.
    Steps(40);  // 1.2 s
    EXPECT_FALSE(face.Talking());
    ASSERT_GE(face.vols.size(), 30u);
    float highest = 0, lowest = 1;
    // The last entry is left out because it is the closing zero, which is checked separately
    // below.
    for (std::size_t i = 0; i + 1 < face.vols.size(); ++i) {
        // One opening is recorded per step, starting at time 0, so the index gives the time: entry
        // 10 belongs to 0.3 s.
        const float t = static_cast<float>(i) * kStep;
        // The curve is compared only up to one step before the end, because rounding could put the
        // last frame on either side of it.
        if (t < 1.0f - kStep) {
            EXPECT_NEAR(face.vols[i], CharacterFace::TalkVolume(t), 1e-4f) << "frame " << i;
        }
        highest = std::max(highest, face.vols[i]);
        lowest = std::min(lowest, face.vols[i]);
    }
    EXPECT_LE(highest, 0.5f);
    EXPECT_GT(highest, 0.45f) << "it opens";
    EXPECT_LT(lowest, 0.05f) << "and shuts between syllables";
    EXPECT_EQ(face.vols.back(), 0.0f) << "shut when the line is over";
    // About 2.4 openings a second: sin(15 t) peaks every 2 pi / 15 s.
    EXPECT_NEAR(CharacterFace::TalkVolume(static_cast<float>(M_PI) / 30), 0.5f, 1e-5f);
    // A line of no length or not a number is no line.
    for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        face.StartTalk(bad);
        EXPECT_FALSE(face.Talking()) << bad;
        EXPECT_EQ(face.vols.back(), 0.0f);
    }
}

// An opening is limited to 0 to 1 before it is used, and NaN counts as shut, so bad input cannot
// push the jaw beyond its two poses.
TEST_F(FaceTest, TheJawBlendsBetweenItsPosesAndClampsTheOpening) {
    engine::Node* jawNode = scene->CreateNode("Jaw");
    auto& jaw = jawNode->AddComponent<JawBoneController>();
    jaw.closePosition = {0, 0.06f, 0.06f};
    jaw.openPosition = {0, 0.04f, 0.07f};
    jaw.closeRotation = {0, 0, 0};
    jaw.openRotation = {20, 0, 0};
    struct Case {
        float vol, applied;
    } cases[] = {{0, 0}, {0.5f, 0.5f}, {1, 1}, {7, 1}, {-3, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        jaw.SetVol(c.vol);
        EXPECT_FLOAT_EQ(jaw.Vol(), c.applied) << c.vol;
        // LateUpdate is called directly, so the pose follows from the opening just set without
        // running a frame.
        jaw.LateUpdate();
        const engine::Vector3 p = jawNode->localPosition();
        // Position and rotation are blended by the same factor. An opening of 0.5 gives y = 0.05,
        // z = 0.065 and a pitch of 10 degrees.
        EXPECT_NEAR(p.y, 0.06f - 0.02f * c.applied, 1e-5f) << c.vol;
        EXPECT_NEAR(p.z, 0.06f + 0.01f * c.applied, 1e-5f) << c.vol;
        float pitch = jawNode->localEulerAngles().x;
        // Euler angles can come back as 0 to 360, so a tiny negative pitch may read as nearly 360.
        // Folding it keeps the comparison near 0 meaningful.
        if (pitch > 180) pitch -= 360;
        EXPECT_NEAR(pitch, 20 * c.applied, 0.2f) << c.vol;
    }
    // Poses captured from the node.
    jawNode->SetLocalPosition({1, 2, 3});
    // SetOpen stores the node's present local pose as the open one and leaves the closed pose
    // alone. ShowClose therefore still gives 0.06, and ShowOpen returns to the 2 captured here.
    jaw.SetOpen();
    jaw.ShowClose();
    EXPECT_NEAR(jawNode->localPosition().y, 0.06f, 1e-5f);
    jaw.ShowOpen();
    EXPECT_NEAR(jawNode->localPosition().y, 2.0f, 1e-5f);
}

TEST_F(FaceTest, AHumanoidTalksWithItsJawAndChewsWhatItEatsAfterItHasSettled) {
    auto& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    const int id = cc.AvalibleActions().Params()->UniqID();
    engine::Node* body = QVTPC::ObjectsHandlers::Get(id);
    ASSERT_NE(body, nullptr);
    auto* jaw = body->GetComponentInChildren<JawBoneController>();
    auto* chew = body->GetComponentInChildren<EatingBlandShapeAnimator>();
    auto* mouth = body->GetComponentInChildren<QVTPC::BlendShapeMesh>();
    ASSERT_TRUE(jaw && chew && mouth) << "the view step gives the head a jaw and a mouth";

    ASSERT_TRUE(CharacterFace::StartTalkOf(id, 0.5f));
    // After three steps, about 0.09 s, sin(15 t) is near its first peak, so the jaw must be
    // visibly open. A time between syllables could read close to 0 here.
    Steps(3);
    EXPECT_GT(jaw->Vol(), 0.0f);
    Seconds(0.6f);
    EXPECT_EQ(jaw->Vol(), 0.0f);
    EXPECT_FALSE(CharacterFace::StartTalkOf(9999, 1.0f)) << "no body, no face";

    // Before it has bound (2 s after it was enabled) a meal is not chewed.
    cc.AvalibleActions().OnActions(CCSingleActions::Eating);
    Steps(1);
    EXPECT_FALSE(chew->Chewing());
    // Together with the steps before it, this passes the 2 s the chewing component waits before it
    // binds. The meal requested earlier came too soon, so a new one is requested below.
    Seconds(2.1f);
    ASSERT_TRUE(chew->Bound());
    cc.AvalibleActions().OnActions(CCSingleActions::Eating);
    EXPECT_TRUE(chew->Chewing());
    float timer = 0, highest = 0;
    // 110 steps run past the 3 s mark where the chewing curve ends, so the checks after the loop
    // see a finished meal.
    for (int i = 0; i < 110; ++i) {  // 3.3 s
        Steps(1);
        timer += kStep;
        const float w = mouth->GetBlendShapeWeight(chew->_mouthUpDownIndex);
        // The comparison stops one step early, since the frame nearest 0.5 s may fall on either
        // side of the first chew.
        if (timer < 0.5f - kStep) {
            EXPECT_EQ(w, 0.0f) << "the first half second is the bite";
        }
        highest = std::max(highest, w);
    }
    // The limit is 90 and not 100 because the curve swings through a full cycle in about 17 ms
    // while frames are 30 ms apart, so a frame may miss the exact peak.
    EXPECT_GT(highest, 90.0f);
    EXPECT_FALSE(chew->Chewing());
    EXPECT_EQ(mouth->GetBlendShapeWeight(chew->_mouthUpDownIndex), 0.0f);
    // Other actions do not chew.
    cc.AvalibleActions().OnActions(CCSingleActions::SimpleAttack);
    EXPECT_FALSE(chew->Chewing());
}

// Chewing starts at 0.5 s in the middle of its range, at weight 50, swings between 0 and 100 and
// is back to 0 after 3 s. The cases take one cycle in quarter turns of about 4.4 ms.
TEST_F(FaceTest, ChewingFollowsItsCurve) {
    const float quarter = static_cast<float>(M_PI) / 720;  // a quarter turn of sin(360 t)
    struct Case {
        float t, weight;
    } cases[] = {{0, 0},     {0.49f, 0}, {0.5f, 50}, {0.5f + quarter, 100}, {0.5f + 2 * quarter, 50},
                 {0.5f + 3 * quarter, 0}, {3.01f, 0}, {5, 0}};
    for (const auto& c : cases) EXPECT_NEAR(EatingBlandShapeAnimator::ChewWeight(c.t), c.weight, 0.05f) << c.t;
}

// Actions are raised straight on the queue with no step in between, so the voice has to answer
// within the call. The clip names expected depend on the townsman having a male voice.
TEST_F(FaceTest, AVoiceSpeaksTheAcceptedActionsOfItsBeingOnlyWhileItsControllerIsEnabled) {
    std::vector<std::string> spoken;
    std::vector<engine::Vector3> where;
    // OnSpoken is static and its lambda refers to locals of this test, so it is set back to
    // nullptr at the end, before they go out of scope.
    QVTPC::BaseVoiceController::OnSpoken = [&](const std::string& clip, const engine::Vector3& at) {
        spoken.push_back(clip);
        where.push_back(at);
    };
    auto& cc = SpawnHuman({2, 0, 1}, kTownsmanTemplate);  // a man's voice
    ASSERT_NE(cc.VoiceController(), nullptr);
    EXPECT_TRUE(cc.VoiceController()->Started());
    Steps(5);
    auto& queue = cc.AvalibleActions();
    struct Case {
        CCSingleActions action;
        std::vector<std::string> clips;  // empty: says nothing
    } cases[] = {
        {CCSingleActions::SimpleAttack, {"voices/male_attack01", "voices/male_attack02"}},
        {CCSingleActions::DodgeLeft, {"voices/male_dodge01"}},
        {CCSingleActions::Damage, {"voices/male_hurt01"}},
        {CCSingleActions::Death, {"voices/male_death01"}},
        {CCSingleActions::ToMeleeFight, {}},
    };
    for (const auto& c : cases) {
        spoken.clear();
        queue.OnActions(c.action);
        if (c.clips.empty()) {
            EXPECT_TRUE(spoken.empty()) << QVTPC::EnumName(c.action);
            continue;
        }
        ASSERT_EQ(spoken.size(), 1u) << QVTPC::EnumName(c.action);
        // An action may have several clips and any one of them may be picked, so the test only
        // asks that the spoken clip is in the list. SimpleAttack has two.
        EXPECT_NE(std::find(c.clips.begin(), c.clips.end(), spoken[0]), c.clips.end()) << spoken[0];
        EXPECT_NEAR(engine::Vector3::Distance(where[0], queue.Params()->Position()), 0.0f, 1e-4f);
    }
    // A refused request says nothing: the dead cannot attack.
    spoken.clear();
    // Setting the health to 0 makes the being dead without a blow, so no damage or death call
    // comes in between to be spoken.
    queue.Params()->SetParametr(QVTPC::LifeObject::SpecifedParams::currentHealth, 0);
    EXPECT_FALSE(queue.DoActions(CCSingleActions::SimpleAttack));
    EXPECT_TRUE(spoken.empty());
    // A disabled controller's voice is silent; enabled again, it speaks.
    cc.SetEnabled(false);
    EXPECT_FALSE(cc.VoiceController()->Started());
    queue.OnActions(CCSingleActions::Damage);
    EXPECT_TRUE(spoken.empty());
    cc.SetEnabled(true);
    EXPECT_TRUE(cc.VoiceController()->Started());
    // The health is still 0 at this point. OnActions announces the action regardless, unlike
    // DoActions above, so one clip is expected.
    queue.OnActions(CCSingleActions::Damage);
    EXPECT_EQ(spoken.size(), 1u);
    QVTPC::BaseVoiceController::OnSpoken = nullptr;
}

}  // namespace

namespace {

// This test needs no scene. It checks the shipped data itself, so a phrase with an unknown action
// number or a clip without a sound entry fails here and does not go unnoticed as silence in the
// game.
TEST(VoiceContent, EveryPhraseIsForARealActionAndHasASound) {
    const nlohmann::json db = engine::Resources::LoadJson("GameDataBase");
    const nlohmann::json sounds = engine::Resources::LoadJson("sounds/SynthesizedSounds");
    int phrases = 0;
    for (const auto& voice : db.at("_baseVoices"))
        for (const auto& p : voice.at("Prases")) {
            const int type = p.at("ActionType").get<int>();
            // An action number that matches no enumerator is recognised by its empty name.
            EXPECT_FALSE(QVTPC::EnumName(static_cast<QVTPC::CCSingleActions>(type)).empty())
                << "no action " << type;
            for (const auto& clip : p.at("Clip")) {
                EXPECT_TRUE(sounds.contains(clip.get<std::string>())) << clip;
                ++phrases;
            }
        }
    // The loops would pass without checking anything if the voice list were empty, so at least one
    // clip must have been seen. The counter goes up per clip, not per phrase.
    EXPECT_GT(phrases, 0);
}

}  // namespace
