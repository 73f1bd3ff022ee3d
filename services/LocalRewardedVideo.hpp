// The desktop build's advertising service: a rewarded "video" played in the game's own
// window, a full-screen panel with moving colour bands, the time left and a skip button
// that unlocks after a few seconds. It reports finished when it runs to the end, skipped
// when the player skips, failed when it cannot be shown or is cut off (the interface
// goes away). It plays on unscaled time and the world stands still behind it.
#pragma once

#include <string>
#include <string_view>

#include "services/AdsManager.hpp"
#include "ui/base/Widget.hpp"

namespace baseLogic::monetization {

class LocalRewardedVideo : public IAdsService {
  public:
    static constexpr float kLength = 15.0f;     // seconds of a video
    static constexpr float kSkipAfter = 5.0f;   // the skip button unlocks then

    LocalRewardedVideo() = default;
    ~LocalRewardedVideo() override;

    // The panel it plays in (built under `parent`); without one nothing is ready.
    void AttachScreen(ui::Widget& parent);
    // The interface goes away: a video playing fails.
    void DetachScreen();

    void Initialize(const std::string& gameId) override;
    bool IsReady(std::string_view placement) override;
    void Show(std::string_view placement, ResultCallback onResult) override;

    // One frame of unscaled time.
    void Update(float unscaledDelta);
    bool Showing() const { return showing_; }
    float Elapsed() const { return elapsed_; }
    bool CanSkip() const { return showing_ && elapsed_ >= kSkipAfter; }
    // The skip button; false (nothing happens) before it unlocks.
    bool Skip();
    // Ends the video as its viewer would: watched to the end, skipped (after the wait
    // the button needs), or failed (the stream broke off).
    void Complete(ShowResult result);
    const std::string& gameId() const { return gameId_; }
    ui::Widget* panel() { return panel_; }

  private:
    void End(ShowResult result);
    void Draw();
    bool initialized_ = false;
    std::string gameId_;
    bool showing_ = false;
    float elapsed_ = 0;
    ResultCallback onResult_;
    ui::Widget* panel_ = nullptr;
    ui::Widget* bands_[4] = {};
    ui::Widget* progress_ = nullptr;
    ui::Widget* timeLeft_ = nullptr;
    ui::Widget* skip_ = nullptr;
};

}  // namespace baseLogic::monetization
