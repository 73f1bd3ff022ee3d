// The headless game with its interface, in a fresh data directory, driven through the
// command channel as a script would.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/database/GameDataBase.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "tests/support/ScopedDataDir.hpp"
#include "ui/GameUI.hpp"
#include "ui/Screens.hpp"

namespace uitest {

struct UiFixture : ::testing::Test {
    std::unique_ptr<skvtest::ScopedDataDir> dir = std::make_unique<skvtest::ScopedDataDir>("ui");
    std::unique_ptr<QVTPC::HeadlessGame> game;
    std::unique_ptr<GameUI> ui;

    // A run after the first: the tutorial was seen, so start-up goes to the main menu.
    // Tests of the first start clear it before SetUp.
    bool tutorialSeen = true;

    void SetUp() override {
        QVTPC::GameplaySettings::ResetOptionCache();
        if (tutorialSeen) engine::PlayerPrefs::SetInt("TutorialComplited", 1);
        Start();
    }
    void TearDown() override {
        ui.reset();
        game.reset();
        QVTPC::GameplaySettings::ResetOptionCache();
    }
    // A fresh game and interface on the same data directory (a second run).
    void Start() {
        ui.reset();
        game.reset();
        game = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies);
        ui = std::make_unique<GameUI>(*game);
    }
    nlohmann::json Do(const std::string& line) { return game->Execute(line); }
    // The command must be answered without an error.
    nlohmann::json Ok(const std::string& line) {
        nlohmann::json a = Do(line);
        EXPECT_FALSE(a.contains("error")) << line << " -> " << a.dump();
        return a;
    }
    // The story message of the first quest comes up at the start of a new world; these
    // close it as the player would.
    // It waits until saving is possible (the player stands on the ground), so the world
    // runs until it shows.
    void CloseStory() {
        if (!QVTPC::GameDataBase::GetMessage(0)) return;
        for (int i = 0; i < 10; ++i) {
            ui->Settle();
            if (ui->bigMessage().IsShown()) {
                Ok("click bigMessage/continue");
                return;
            }
            Ok("run 0.5");
        }
        ADD_FAILURE() << "the story message never came";
    }
    nlohmann::json NewGame() {
        nlohmann::json a = Ok("new-game");
        CloseStory();
        return a;
    }
    // New game from the menu plays the opening comic first: skipped here.
    nlohmann::json NewGameFromMenu() {
        nlohmann::json a = Ok("click mainMenu/buttons/newGame");
        if (a.value("screen", "") == "comix") {
            Ok("comix skip");
            a = Ok("screen");
        }
        CloseStory();
        return a;
    }
    // The notification on screen, else the next one waiting, else "".
    std::string Note() {
        if (const auto& n = ui->notifications().Current()) return n->Text();
        if (const auto* n = ui->notifications().Next()) return n->Text();
        return {};
    }
    std::string Screen() { return Ok("screen")["screen"]; }
    ui::Widget* W(const std::string& path) { return ui->FindWidget(path); }
};

}  // namespace uitest
