// The story's views in the interface: the dialog screen (the line being spoken with its
// speaker; a tap starts the next line), the journal list opened from the pause screen
// (newest entry first, each the speaker's name, a colon, a line break and the line) and
// the comic screen with its skip button. It also picks the screen of a conversation:
// the dialog screen while a line is spoken, the options (answers) once none is.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/base/Widget.hpp"

class GameUI;
namespace QVTPC {
class ComixController;
}

class StoryScreens {
  public:
    StoryScreens(GameUI& ui, ui::Widget& dialogPanel, ui::Widget& comixPanel, ui::Widget& pausePanel);
    ~StoryScreens();
    StoryScreens(const StoryScreens&) = delete;
    StoryScreens& operator=(const StoryScreens&) = delete;

    // One frame: the comic, the shown line, the screen of a conversation.
    void Update(float unscaledDelta);
    // The journal list (LogShower): rebuilt every time it opens.
    void OpenJournal();
    void CloseJournal();
    bool JournalOpen() const;
    // Whether the dialog screen is the one the conversation needs now.
    static bool WantsDialogScreen();

  private:
    void ShowLine();
    GameUI& ui_;
    ui::Widget& dialog_;
    ui::Widget& comix_;
    ui::Widget* speaker_ = nullptr;
    ui::Widget* line_ = nullptr;
    ui::Widget* journal_ = nullptr;
    ui::Widget* journalList_ = nullptr;
    ui::Widget* comixRoot_ = nullptr;
    ui::Widget* skip_ = nullptr;
    std::uint64_t stepToken_ = 0;
    std::unique_ptr<QVTPC::ComixController> comixController_;
};
