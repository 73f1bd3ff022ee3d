// The in-window rewarded video of the desktop build.
#include "services/LocalRewardedVideo.hpp"

#include <cmath>
#include <utility>

#include "engine/platform/Log.hpp"
#include "ui/base/LocalizeAdapter.hpp"

namespace baseLogic::monetization {

using ui::Widget;
using ui::WidgetKind;

// Plays a timed panel as a rewarded video and hands the outcome to the callback given to Show.
// Initialize and AttachScreen must both have run before IsReady agrees; Show then reveals the
// panel, and Update advances the time and redraws it. Finishing, skipping, failing and detaching
// all go through End, which hides the panel before calling back.
LocalRewardedVideo::~LocalRewardedVideo() {
    DetachScreen();
}

void LocalRewardedVideo::AttachScreen(Widget& parent) {
    // A video still playing on the earlier panel fails here, before the pointers move to the new
    // widgets.
    DetachScreen();
    Widget& p = parent.Add("rewardedVideo", WidgetKind::Panel).Stretch();
    p.Color({0, 0, 0, 1});
    p.modal = true;
    p.blocksPointer = true;
    p.active = false;
    for (int i = 0; i < 4; ++i) {
        Widget& b = p.Add("band" + std::to_string(i), WidgetKind::Panel);
        // Each band is 0.13 of the height with a gap of 0.02: the first spans 0.15 to 0.28, the
        // last 0.60 to 0.73.
        b.Anchor(0, 0.15f + 0.15f * static_cast<float>(i), 1, 0.28f + 0.15f * static_cast<float>(i));
        bands_[i] = &b;
    }
    p.Add("title", WidgetKind::Text).Place(0.5f, 0, 0, 30, 900, 60).Key("uiAdVideo").Font(40, ui::UiTextAlign::Center);
    progress_ = &p.Add("progress", WidgetKind::Bar).Place(0.5f, 1, 0, -110, 900, 14);
    progress_->fillColor = {0.95f, 0.8f, 0.25f, 1};
    timeLeft_ = &p.Add("timeLeft", WidgetKind::Text).Place(0.5f, 1, 0, -70, 600, 40);
    timeLeft_->Font(24, ui::UiTextAlign::Center);
    skip_ = &p.Add("skip", WidgetKind::Button).Place(1, 1, -30, -30, 220, 56, 1, 1);
    skip_->Font(24, ui::UiTextAlign::Center).Color({0.2f, 0.24f, 0.3f, 0.95f});
    skip_->onClick = [this] { Skip(); };
    panel_ = &p;
}

void LocalRewardedVideo::DetachScreen() {
    // This comes before the pointers are cleared, because End hides the panel through them.
    if (showing_) End(ShowResult::Failed);
    // The widgets belong to the interface's tree, which frees them itself.
    panel_ = nullptr;
    for (auto& b : bands_) b = nullptr;
    progress_ = timeLeft_ = skip_ = nullptr;
}

void LocalRewardedVideo::Initialize(const std::string& gameId) {
    gameId_ = gameId;
    if (!initialized_) engine::Debug::Log("Rewarded videos: the local service is ready for " + gameId);
    initialized_ = true;
}

bool LocalRewardedVideo::IsReady(std::string_view placement) {
    if (!initialized_ || !panel_ || showing_) return false;
    return placement.empty() || placement == AdsManager::kPlacement;
}

void LocalRewardedVideo::Show(std::string_view placement, ResultCallback onResult) {
    // A refused request gets its answer within this call; a video already playing keeps its own
    // callback and time.
    if (!IsReady(placement)) {
        if (onResult) onResult(ShowResult::Failed);
        return;
    }
    onResult_ = std::move(onResult);
    showing_ = true;
    elapsed_ = 0;
    panel_->active = true;
    Draw();
}

void LocalRewardedVideo::Update(float unscaledDelta) {
    if (!showing_) return;
    // A NaN added once would stay in the sum, and the video would never reach its length.
    if (std::isfinite(unscaledDelta) && unscaledDelta > 0) elapsed_ += unscaledDelta;
    if (elapsed_ >= kLength) {
        End(ShowResult::Finished);
        return;
    }
    Draw();
}

bool LocalRewardedVideo::Skip() {
    // Also false when nothing is playing, so a late click reports no second result.
    if (!CanSkip()) return false;
    End(ShowResult::Skipped);
    return true;
}

void LocalRewardedVideo::Complete(ShowResult result) {
    if (!showing_) return;
    switch (result) {
        case ShowResult::Finished:
            elapsed_ = kLength;
            End(ShowResult::Finished);
            break;
        case ShowResult::Skipped:
            // Lifts the time to the 5 seconds Skip demands; a video already at 8 stays at 8.
            elapsed_ = std::max(elapsed_, kSkipAfter);
            Skip();
            break;
        case ShowResult::Failed:
            End(ShowResult::Failed);
            break;
    }
}

void LocalRewardedVideo::End(ShowResult result) {
    showing_ = false;
    if (panel_) panel_->active = false;
    // The callback is taken out after the playing flag is cleared, so it may start another video
    // from inside its own call without that one's callback being lost.
    ResultCallback cb = std::exchange(onResult_, nullptr);
    if (cb) cb(result);
}

void LocalRewardedVideo::Draw() {
    if (!panel_) return;
    // Four bands drifting through the hues: something moves while it plays.
    for (int i = 0; i < 4; ++i) {
        // The bands run a quarter of a cycle apart, and a full cycle takes 1 / 0.35, about 2.9
        // seconds.
        const float h = elapsed_ * 0.35f + static_cast<float>(i) * 0.25f;
        // The sine is scaled to stay within 0 and 0.7.
        auto wave = [&](float o) { return 0.35f + 0.35f * std::sin(6.2831853f * (h + o)); };
        bands_[i]->Color({wave(0), wave(0.33f), wave(0.67f), 1});
    }
    progress_->fill = std::min(1.0f, elapsed_ / kLength);
    // Rounded up, so 14.2 seconds played shows 1 and the count never shows 0 while the video runs.
    const int left = static_cast<int>(std::ceil(kLength - elapsed_));
    timeLeft_->Text(Localize("uiAdRewardIn") + " " + std::to_string(left) + " s");
    skip_->interactable = CanSkip();
    skip_->Text(CanSkip() ? Localize("uiAdSkip")
                          : Localize("uiAdSkip") + " (" + std::to_string(static_cast<int>(std::ceil(kSkipAfter - elapsed_))) + ")");
}

}  // namespace baseLogic::monetization
