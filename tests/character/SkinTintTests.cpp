// Skin tints on a real character model: the blend of a tint into an image, painting the
// base body and every prepared cloth model where the mask says, undoing a tint exactly,
// ignoring tints the model does not wear, and the original images back once disabled.
#include <gtest/gtest.h>

#include <string>

#include "character/ClothControllers.hpp"
#include "character/SkinTextureController.hpp"
#include "engine/render/SkinnedMeshRenderer.hpp"
#include "tests/character/CharacterFixture.hpp"

namespace {

using QVTPC::SkinTextureController;
using QVTPC::SkinTints;
using engine::Texture;

TEST(SkinTintBlend, HalfTheTintAtMostWhereTheMaskIsOpaqueAndAlphaZero) {
    struct Case {
        std::uint8_t maskAlpha;
        std::uint8_t before;  // red, green and blue of the texel
        std::uint8_t expected;
    };
    // Tint white (255): a = clamp(alpha / 255, 0, 0.5).
    const Case cases[] = {{0, 100, 100}, {51, 100, 131}, {128, 100, 178}, {255, 100, 178}, {255, 0, 128}};
    for (const Case& c : cases) {
        Texture image(1, 1), mask(1, 1);
        std::uint8_t* p = image.At(0, 0);
        p[0] = p[1] = p[2] = c.before;
        p[3] = 255;
        mask.At(0, 0)[3] = c.maskAlpha;
        SkinTextureController::Blend(image, mask, engine::Color::white());
        EXPECT_NEAR(image.At(0, 0)[0], c.expected, 1) << int(c.maskAlpha) << " over " << int(c.before);
        EXPECT_EQ(image.At(0, 0)[3], 0);
    }
    // A mask of another size is read at the same relative place.
    Texture image(4, 4), mask(2, 2);
    mask.At(1, 1)[3] = 255;
    SkinTextureController::Blend(image, mask, engine::Color{1, 0, 0, 1});
    EXPECT_EQ(image.At(0, 0)[0], 0);
    EXPECT_GT(image.At(3, 3)[0], 120);
}

TEST(SkinTintChoice, TheSameIdentityPicksTheSameAndIdentitiesSpreadOverTheOptions) {
    int counts[5] = {};
    for (int id = 0; id < 500; ++id) {
        const std::size_t pick = SkinTints::Pick(id, "skin", 5);
        ASSERT_LT(pick, 5u);
        EXPECT_EQ(pick, SkinTints::Pick(id, "skin", 5));
        ++counts[pick];
    }
    for (int c : counts) EXPECT_GT(c, 50) << "every option is worn by some";
    int differ = 0;
    for (int id = 0; id < 100; ++id) differ += SkinTints::Pick(id, "skin", 5) != SkinTints::Pick(id, "dye", 5);
    EXPECT_GT(differ, 50) << "groups vary independently";
}

class SkinTintModel : public CharacterTest {
  protected:
    void SetUp() override {
        CharacterTest::SetUp();
        SkinTints::InstallViewStep();
        Ground(0.0f);
    }
    static std::size_t Part(const engine::SkinnedMeshRenderer& m, const std::string& name) {
        for (std::size_t i = 0; i < m.parts().size(); ++i)
            if (m.parts()[i].name == name) return i;
        ADD_FAILURE() << name;
        return 0;
    }
};

TEST_F(SkinTintModel, ATintPaintsEveryBodyWhereItsMaskIsAndUndoesExactly) {
    QVTPC::CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    Steps(1);
    auto* skin = cc.node()->GetComponentInChildren<SkinTextureController>(true);
    auto* tints = cc.node()->GetComponent<SkinTints>();
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(tints, nullptr);
    const auto& renders = skin->RenderList();
    ASSERT_GE(renders.size(), 3u) << "the base body and the prepared cloth models";
    // Start from the model's own look.
    for (const auto& d : skin->Tints()) tints->Set(d.id, false);
    auto* base = renders[0].get();
    auto* cloth = renders[1].get();
    const engine::Color face = base->PartColor(Part(*base, "head")), torso = base->PartColor(Part(*base, "torso"));
    const engine::Color clothFace = cloth->PartColor(Part(*cloth, "head"));
    EXPECT_EQ(clothFace, face) << "the cloth model wears the body's own skin";

    tints->Set("skinDark", true);
    const engine::Color darker = base->PartColor(Part(*base, "head"));
    EXPECT_LT(darker.r, face.r);
    EXPECT_EQ(cloth->PartColor(Part(*cloth, "head")), darker) << "cloth models are tinted too";
    EXPECT_EQ(base->PartColor(Part(*base, "torso")), torso) << "outside the mask nothing changes";
    EXPECT_NE(base->mainTexture(), skin->Originals[0]) << "a copy is painted, never the original";

    // Two tints on at once, then off again: back exactly to the original colours.
    tints->Set("dyeWoad", true);
    EXPECT_NE(base->PartColor(Part(*base, "torso")), torso);
    tints->Set("skinDark", false);
    tints->Set("dyeWoad", false);
    EXPECT_EQ(base->PartColor(Part(*base, "head")), face);
    EXPECT_EQ(base->PartColor(Part(*base, "torso")), torso);

    // A tint the model does not wear paints nothing.
    const int paints = skin->Paints();
    tints->Set("notOurs", true);
    EXPECT_EQ(skin->Paints(), paints);

    // Disabled, every body shows its original image again; enabled, the tints come back.
    tints->Set("skinDark", true);
    skin->SetEnabled(false);
    for (std::size_t i = 0; i < renders.size(); ++i) EXPECT_EQ(renders[i]->mainTexture(), skin->Originals[i]);
    skin->SetEnabled(true);
    EXPECT_EQ(base->PartColor(Part(*base, "head")), darker);
}

}  // namespace
