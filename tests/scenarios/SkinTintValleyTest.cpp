// Skin tints in the valley: townsfolk of one template look different from each other,
// each person looks the same every time the body is made again, and a swimmer's clothes
// darken while wet and dry a while after leaving the water, in their own clothes and in
// armour of either kind that covers the body. The skin command's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/scenarios/ValleyFixture.hpp"

namespace {

using json = nlohmann::json;

class SkinTintValley : public ValleyTest {
  protected:
    json Ok(const std::string& line) {
        json a = Cmd(line);
        EXPECT_FALSE(a.contains("error")) << line << " -> " << a.dump();
        return a;
    }
    std::string At(const std::string& place, float dx, float dz, float dy = 0.2f) {
        const json w = Ok("where " + place);
        return std::to_string(w["pos"][0].get<float>() + dx) + " " + std::to_string(w["pos"][1].get<float>() + dy) + " " +
               std::to_string(w["pos"][2].get<float>() + dz);
    }
    // The colour of one part of the body mesh shown now.
    static std::string Colour(const json& skin, const std::string& part) {
        if (skin["shown"].empty()) return "";
        return skin["shown"][0]["colors"].value(part, "");
    }
    static std::vector<std::string> On(const json& skin) {
        std::vector<std::string> on;
        for (const auto& t : skin["tints"])
            if (t["on"].get<bool>()) on.push_back(t["id"]);
        return on;
    }
};

TEST_F(SkinTintValley, TownsfolkOfOneTemplateWearDifferentSkinsAndKeepThemWhenSeenAgain) {
    std::vector<int> people;
    for (int i = 0; i < 12; ++i)
        people.push_back(Ok("spawn 1 " + At("flat", -6.0f + static_cast<float>(i), 3.0f))["id"]);
    Ok("run 1.5");
    std::set<std::string> faces, shirts;
    std::vector<json> first;
    for (int id : people) {
        const json s = Ok("skin " + std::to_string(id));
        ASSERT_EQ(s["shown"].size(), 1u) << s.dump();
        EXPECT_EQ(s["shown"][0]["mesh"], "body");
        // One tint at most of each group chosen by identity.
        std::set<std::string> groups;
        for (const auto& t : s["tints"])
            if (t["on"].get<bool>()) {
                EXPECT_TRUE(groups.insert(t["group"].get<std::string>()).second) << s.dump();
            }
        EXPECT_EQ(groups.count("wet"), 0u) << "nobody is wet on dry land";
        faces.insert(Colour(s, "head"));
        shirts.insert(Colour(s, "torso"));
        first.push_back(s);
    }
    EXPECT_GE(faces.size(), 3u) << "skin tones vary";
    EXPECT_GE(shirts.size(), 2u) << "dyes vary";
    // Out of view and back: the bodies are made anew, with the same looks.
    const int far = people[3];
    Ok("teleport " + std::to_string(far) + " " + At("flat", 0, 90, 5.0f));
    Ok("run 2");
    EXPECT_TRUE(Cmd("skin " + std::to_string(far)).contains("error")) << "no body far away";
    Ok("teleport " + std::to_string(far) + " " + At("flat", -3, 3));
    Ok("run 2");
    const json again = Ok("skin " + std::to_string(far));
    EXPECT_EQ(On(again), On(first[3]));
    EXPECT_EQ(Colour(again, "head"), Colour(first[3], "head"));
}

TEST_F(SkinTintValley, ClothesDarkenInTheWaterAndDryTwentySecondsAfterLeavingIt) {
    const json dry = Ok("skin 0");
    Ok("teleport 0 " + At("pond", 0, 0, 0.5f));
    Ok("run 1.5");
    ASSERT_EQ(Ok("pos 0")["surface"], "onWater");
    const json wet = Ok("skin 0");
    const std::vector<std::string> on = On(wet);
    EXPECT_NE(std::find(on.begin(), on.end(), "wet"), on.end()) << wet.dump();
    EXPECT_NE(Colour(wet, "torso"), Colour(dry, "torso"));
    EXPECT_EQ(Colour(wet, "head"), Colour(dry, "head")) << "the face does not darken";

    Ok("teleport 0 " + At("flat", 0, 0));
    Ok("run 10");
    EXPECT_EQ(Colour(Ok("skin 0"), "torso"), Colour(wet, "torso")) << "still wet 10 s after";
    Ok("run 12");
    const json dried = Ok("skin 0");
    EXPECT_EQ(Colour(dried, "torso"), Colour(dry, "torso")) << dried.dump();
    EXPECT_EQ(dried["wetFor"].get<float>(), 0.0f);
}

// Armour that replaces the body (the plain clothes) and armour the model has prepared (the
// leather) both show the wet look on what is worn, and both dry again.
TEST_F(SkinTintValley, WornClothesOfEveryKindThatCoverTheBodyDarkenInTheWaterAndDry) {
    struct Case {
        int armour;
        const char* shownMesh;  // empty: a prepared cloth model (its own node name)
        int cloth;              // the prepared cloth model shown, or -1
    };
    // The second is put on over the first, as a player changes clothes.
    const Case cases[] = {{2028, "clothesBody", -1}, {2029, "", 0}};
    Ok("set strength 0 10");
    Ok("set dexterity 0 10");
    const json bare = Ok("skin 0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.armour);
        Ok("teleport 0 " + At("flat", 0, 0));
        const int armour = Ok("spawn " + std::to_string(c.armour) + " " + At("flat", 0.5f, 0.5f))["id"];
        Ok("take 0 " + std::to_string(armour));
        Ok("equip 0 " + std::to_string(armour));
        Ok("run 1");
        const json dry = Ok("skin 0");
        ASSERT_EQ(dry["shown"].size(), 1u) << dry.dump();
        if (*c.shownMesh) {
            EXPECT_EQ(dry["shown"][0]["mesh"], c.shownMesh) << dry.dump();
        }
        EXPECT_EQ(dry["cloth"], c.cloth);
        EXPECT_NE(Colour(dry, "torso"), Colour(bare, "torso")) << "the armour is worn";
        EXPECT_EQ(Colour(dry, "head"), Colour(bare, "head")) << "the wearer's own face, tone included";

        Ok("teleport 0 " + At("pond", 0, 0, 0.5f));
        Ok("run 1.5");
        ASSERT_EQ(Ok("pos 0")["surface"], "onWater");
        const json wet = Ok("skin 0");
        ASSERT_EQ(wet["shown"].size(), 1u) << wet.dump();
        EXPECT_EQ(wet["shown"][0]["mesh"], dry["shown"][0]["mesh"]);
        EXPECT_NE(Colour(wet, "torso"), Colour(dry, "torso")) << "the clothes read wet: " << wet.dump();
        EXPECT_NE(Colour(wet, "pelvis"), Colour(dry, "pelvis"));
        EXPECT_EQ(Colour(wet, "head"), Colour(dry, "head")) << "the face does not darken";

        Ok("teleport 0 " + At("flat", 0, 0));
        Ok("run 22");
        const json dried = Ok("skin 0");
        EXPECT_EQ(Colour(dried, "torso"), Colour(dry, "torso")) << dried.dump();
        EXPECT_EQ(Colour(dried, "pelvis"), Colour(dry, "pelvis"));
    }
}

TEST_F(SkinTintValley, SkinCommandRefusesWhatHasNoSkin) {
    for (const char* line : {"skin", "skin 9999", "skin -1", "skin nan", "skin 0 1"})
        EXPECT_TRUE(Cmd(line).contains("error")) << line;
    // A boar has a body but no tinted skin.
    const int boar = Ok("spawn 3000 " + At("flat", 4, 4))["id"];
    Ok("run 1.5");
    const json a = Cmd("skin " + std::to_string(boar));
    ASSERT_TRUE(a.contains("error")) << a.dump();
    EXPECT_NE(a["error"].get<std::string>().find("no skin"), std::string::npos);
}

}  // namespace
