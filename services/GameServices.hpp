// The services as the game runs them beside its interface: the advertising service (the
// desktop build's in-window video) behind AdsManager with the reward buttons on the death
// screen and the pause screen; analytics into the data directory (the
// interface's, the actions' and the quests' events, level-ups); the review prompt; the
// share button on the pause screen; the reminders. Built with every GameUI (an extension
// of it), so the window, the headless game and the tests all get the same flow.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/AnalyticController.hpp"
#include "services/LevelUpAnalityc.hpp"
#include "services/LocalRewardedVideo.hpp"
#include "services/ReviewDialogController.hpp"
#include "services/SNotificationController.hpp"
#include "services/RewardedAdButtons.hpp"
#include "ui/GameUI.hpp"

namespace baseLogic {

// The services' configuration (content "Services"): the game's identifier at the
// advertising service, the store page the review and sharing point to, the reminders.
struct ServicesConfig {
    std::string gameId = "skolvaran-desktop";
    std::string storePage;
    std::vector<float> reminderDays{1, 3, 7};
    static ServicesConfig Load();
};

class GameServices : public GameUI::Extension {
  public:
    using Types = QVTPC::enums::CollectebleTypes;
    // Makes every interface built from now on carry the services.
    static void Install();
    static GameServices* Inst() { return inst_; }

    explicit GameServices(GameUI& ui);
    ~GameServices() override;

    void Update(float unscaledDelta) override;
    // The buttons follow the screens shown now, without time passing.
    void SyncButtons();
    void OnWorldChanged() override;
    bool PausesWorld() const override { return video_.Showing(); }
    // While a video plays it takes every key: Enter or Escape skip it once allowed.
    bool OnKey(int key) override;

    GameUI& ui() { return ui_; }
    const ServicesConfig& config() const { return config_; }
    monetization::LocalRewardedVideo& video() { return video_; }
    monetization::ResurrectionBtn& resurrection() { return *resurrection_; }
    monetization::RewardedAdBtnRefreshChar& refresh() { return *refresh_; }
    monetization::RewardedAdBtnAddCollecteble& collectible(Types type);
    ReviewDialogController& review() { return review_; }
    ShareButton& share() { return *share_; }
    SNotificationController& reminders() { return *reminders_; }
    DesktopNotifications& notifications() { return *notifications_; }
    LevelUpAnalityc& levelUp() { return levelUp_; }

    // The desktop notifications are made with this presenter (tests put their own).
    static inline std::function<std::unique_ptr<INotificationPresenter>()> makePresenter;

  private:
    static inline GameServices* inst_ = nullptr;
    GameUI& ui_;
    ServicesConfig config_;
    monetization::LocalRewardedVideo video_;
    std::unique_ptr<monetization::ResurrectionBtn> resurrection_;
    std::unique_ptr<monetization::RewardedAdBtnRefreshChar> refresh_;
    std::vector<std::unique_ptr<monetization::RewardedAdBtnAddCollecteble>> collectibles_;
    bool ownsClock_ = false;
    JsonLinesAnalytics analytics_;
    LevelUpAnalityc levelUp_;
    ReviewDialogController review_;
    std::unique_ptr<ShareButton> share_;
    std::unique_ptr<DesktopNotifications> notifications_;
    std::unique_ptr<SNotificationController> reminders_;
    std::uint64_t actionToken_ = 0;
};

}  // namespace baseLogic
