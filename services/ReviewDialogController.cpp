// Review prompt, sharing and the development capture.
#include "services/ReviewDialogController.hpp"

#include <cmath>

#include "core/records/HumAIKnowelegeBase.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/time/Time.hpp"
#include "services/AnalyticController.hpp"
#include "services/DesktopLauncher.hpp"
#include "services/LocalDateTime.hpp"
#include "ui/Notifications.hpp"
#include "ui/Screens.hpp"
#include "ui/base/LocalizeAdapter.hpp"

namespace baseLogic {

// ---- review ---------------------------------------------------------------------------------

ReviewDialogController::ReviewDialogController(std::string storePage) : storePage_(std::move(storePage)) {
    // The handler holds this object's address, so the destructor must unsubscribe with the same
    // token. A copy would share that token, which is why copying is deleted.
    token_ = QVTPC::HumAIKnowelegeBase::OnQuestComplete.Subscribe([this](int quest) { OnQuestComplete(quest); });
}

ReviewDialogController::~ReviewDialogController() {
    QVTPC::HumAIKnowelegeBase::OnQuestComplete.Unsubscribe(token_);
}

void ReviewDialogController::OnQuestComplete(int quest) {
    // Any stored value other than 0 counts as accepted and ends the prompts for good.
    if (!PromptsAfter(quest) || engine::PlayerPrefs::GetInt(reviewCompl, 0) != 0) return;
    // A prompt already waiting stays the one prompt.
    if (!dueAt_) dueAt_ = engine::Time::timeAsDouble() + kDelay;
}

void ReviewDialogController::Update() {
    // Game time is compared, so the delay does not run on while that clock stands still.
    if (!dueAt_ || engine::Time::timeAsDouble() < *dueAt_) return;
    // Another question on screen (a save error, the tutorial's skip) is answered first.
    if (SystemDialog* d = SystemDialog::Inst(); !d || d->IsOpen()) return;
    // Cleared only once the dialog can be shown: a prompt held back by another dialog stays due
    // and is tried again at the next update.
    dueAt_.reset();
    // Read again because the review may have been accepted after this prompt was scheduled.
    if (engine::PlayerPrefs::GetInt(reviewCompl, 0) != 0) return;
    // Cancelling has no handler and stores nothing, so a later listed quest can schedule the
    // prompt again.
    SystemDialog::Show(Localize("uiReviewDlgTitle"), Localize("uiRewiewDlgMessage"), Localize("uiRewiewDlgOk"),
                       Localize("uiCancel"), [this] { Accept(); }, {});
}

void ReviewDialogController::Accept() {
    // Stored before the page is opened, so the prompt does not return even if the launcher fails.
    engine::PlayerPrefs::SetInt(reviewCompl, 1);
    DesktopLauncher::OpenUrl(storePage_);
}

// ---- sharing --------------------------------------------------------------------------------

bool ShareOnDesktop(const std::filesystem::path& file, const std::string& subject, const std::string& text) {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) {
        engine::Debug::LogWarning("Nothing to share: no screenshot was written to " + file.string());
        return false;
    }
    engine::Debug::Log("Sharing " + file.string() + " (" + subject + "): " + text);
    return DesktopLauncher::OpenFile(file);
}

std::filesystem::path ShareButton::FullFileName() {
    return engine::Application::persistentDataPath() / FileName;
}

ShareButton::ShareButton(ui::Widget& button, std::string storePage)
    : button_(button), storePage_(std::move(storePage)) {
    button_.onClick = [this] { Press(); };
}

bool ShareButton::Press() {
    if (sharingNow) return false;
    sharingNow = true;
    lastShared = false;
    std::error_code ec;
    // Removes the previous picture, so a capture that fails leaves nothing to share rather than an
    // old screenshot. A file that is not there is no error.
    std::filesystem::remove(FullFileName(), ec);
    stage_ = Stage::capture;
    wait_ = 1.0f;
    return true;
}

void ShareButton::Update(float dt) {
    if (stage_ == Stage::idle) return;
    // A NaN or negative step is ignored, since it would upset the countdown.
    if (std::isfinite(dt) && dt > 0) wait_ -= dt;
    // At most one stage runs per call, however long the frame. After a press the capture comes at
    // about 1 second, the share at 2 and the release at 4.
    if (wait_ > 0) return;
    switch (stage_) {
        case Stage::capture:
            if (captureScreen)
                captureScreen(FullFileName());
            else
                engine::Debug::LogWarning("No screen to capture in this run");
            stage_ = Stage::share;
            // The capture is written with the next drawn frame, so the file needs this second to
            // appear before the share stage looks for it.
            wait_ = 1.0f;
            break;
        case Stage::share: {
            const std::string text = InventoryScreen::GetRandomTooltip() + "\n" + storePage_;
            // An unset share function counts as not shared.
            lastShared = share && share(FullFileName(), Localize("App_Name"), text);
            // Only a share that happened counts as one.
            if (lastShared) AnalyticController::OnSinglePerUserEvent("UseSharingBtn");
            stage_ = Stage::cool;
            wait_ = 2.0f;
            break;
        }
        case Stage::cool:
            stage_ = Stage::idle;
            // Until here Press refuses, so a second press cannot delete the picture while it is
            // being shared.
            sharingNow = false;
            break;
        case Stage::idle:
            break;
    }
}

std::optional<std::filesystem::path> ScreenShooter::Shoot() {
    // Ticks of 100 ns from year 1, as the clock of the world counts them.
    const std::int64_t ticks = LocalDateTime::SystemNow().seconds * 10'000'000;
    // The ticks fit 64 bits: the end of year 9999 gives about 3.2e18, below the limit of 9.2e18.
    const std::filesystem::path file =
        engine::Application::persistentDataPath() / ("screen_" + std::to_string(ticks) + ".png");
    // An unset hook and one that refuses are treated alike: no path is returned.
    if (!ShareButton::captureScreen || !ShareButton::captureScreen(file)) {
        engine::Debug::LogWarning("No screen to capture in this run");
        return std::nullopt;
    }
    engine::Debug::Log(file.string());
    return file;
}

}  // namespace baseLogic
