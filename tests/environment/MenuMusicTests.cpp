// The main menu's music: the menu scene's audio system plays the menu piece, a world's
// audio system takes over when a world starts, and the menu piece comes back when the
// world is left.
#include <gtest/gtest.h>

#include "core/registry/TPCObjectsManager.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "environment/AudioSystem.hpp"
#include "environment/MenuMusic.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/support/ScopedDataDir.hpp"

namespace {

using baseLogic::Audio::AudioSystem;

std::string Playing() {
    AudioSystem* a = AudioSystem::Inst();
    if (!a || !a->Music() || !a->Music()->isPlaying() || !a->Music()->clip()) return "none";
    return a->Music()->clip()->name();
}

TEST(MenuMusic, PlaysInTheMenuGivesWayToTheWorldAndComesBack) {
    skvtest::ScopedDataDir data("skv-menu-music");
    QVTPC::HeadlessGame game(QVTPC::RegisterAllCommandFamilies);
    QVTPC::MenuMusic menu;
    auto frames = [&](float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 30) menu.Update(game.started(), 1.0f / 30);
    };
    frames(1.5f);  // the first change fades the (silent) music out over up to a second
    ASSERT_TRUE(menu.Playing());
    EXPECT_EQ(Playing(), "music/menu1");
    AudioSystem* menuAudio = AudioSystem::Inst();
    ASSERT_TRUE(menuAudio && menuAudio->YieldsToLaterScenes());

    // The world is built while the menu's audio system still exists.
    game.StartWorld(-1);
    ASSERT_NE(AudioSystem::Inst(), nullptr);
    EXPECT_EQ(AudioSystem::Inst()->scene(), game.scene()) << "the world's audio system took over";
    frames(0.1f);
    EXPECT_FALSE(menu.Playing()) << "the menu scene goes once a world runs";
    game.Run(5);
    EXPECT_NE(Playing(), "music/menu1");
    EXPECT_NE(Playing(), "none") << "the valley's zone music plays";

    game.StopWorld();
    EXPECT_EQ(AudioSystem::Inst(), nullptr);
    frames(1.5f);
    EXPECT_EQ(Playing(), "music/menu1") << "back in the menu its piece plays again";
    QVTPC::TPCObjectsManager::Reset();
    QVTPC::ObjectsHandlers::RemoveAll();
}

TEST(MenuMusic, AWorldAudioSystemStillRemovesASecondOneOfItsOwnKind) {
    skvtest::ScopedDataDir data("skv-menu-music-dup");
    QVTPC::HeadlessGame game(QVTPC::RegisterAllCommandFamilies);
    game.StartWorld(-1);
    AudioSystem* first = AudioSystem::Inst();
    ASSERT_NE(first, nullptr);
    engine::Node* extra = game.scene()->Instantiate(
        nlohmann::json::parse(R"({"name": "Audio2", "components": [{"type": "AudioSystem"}]})"));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(AudioSystem::Inst(), first);
    game.StopWorld();
    QVTPC::TPCObjectsManager::Reset();
    QVTPC::ObjectsHandlers::RemoveAll();
}

}  // namespace
