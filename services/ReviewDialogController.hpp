// The review prompt: after quest 1, 2, 5 or 9 is completed, and until the player has
// accepted it once ("DlgReviewAccepted"), the system dialog asks for a rating 2 s of game
// time later; accepting opens the store page, cancelling lets it come back at the next of
// those quests. The sharing button sends a screenshot of the game through the desktop.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/records/Event.hpp"
#include "ui/base/Widget.hpp"

namespace baseLogic {

class ReviewDialogController {
  public:
    static constexpr const char* reviewCompl = "DlgReviewAccepted";
    static constexpr float kDelay = 2.0f;
    static bool PromptsAfter(int quest) { return quest == 1 || quest == 2 || quest == 5 || quest == 9; }

    explicit ReviewDialogController(std::string storePage);
    ~ReviewDialogController();
    ReviewDialogController(const ReviewDialogController&) = delete;
    ReviewDialogController& operator=(const ReviewDialogController&) = delete;

    void OnQuestComplete(int quest);
    // Shows the prompt once its game time has come (and no other dialog is open).
    void Update();
    // A new world or the menu: a prompt still waiting is dropped.
    void Cancel() { dueAt_.reset(); }
    bool Pending() const { return dueAt_.has_value(); }
    void Accept();

  private:
    std::string storePage_;
    std::optional<double> dueAt_;
    QVTPC::Event<int>::Token token_ = 0;
};

// The desktop build's share sheet: opens the shared picture with the desktop's viewer
// (where one can pass it on), and logs the subject and text.
bool ShareOnDesktop(const std::filesystem::path& file, const std::string& subject, const std::string& text);

class ShareButton {
  public:
    static constexpr const char* FileName = "skolvaranSharedScreenShot.png";
    static std::filesystem::path FullFileName();
    // The window writes the next drawn frame into the file (true when it will); unset in
    // a run without a window.
    static inline std::function<bool(const std::filesystem::path&)> captureScreen;
    static inline std::function<bool(const std::filesystem::path&, const std::string&, const std::string&)> share =
        ShareOnDesktop;

    ShareButton(ui::Widget& button, std::string storePage);
    // Ignored (false) while a share is running.
    bool Press();
    void Update(float unscaledDelta);
    bool sharingNow = false;
    // What the last share did (for the command channel and tests).
    bool lastShared = false;

  private:
    enum class Stage { idle, capture, share, cool };
    ui::Widget& button_;
    std::string storePage_;
    Stage stage_ = Stage::idle;
    float wait_ = 0;
};

// A development capture into the data directory, named by the local time in 100-ns ticks.
class ScreenShooter {
  public:
    static std::optional<std::filesystem::path> Shoot();
};

}  // namespace baseLogic
