// The services wired into the interface: the revive button on the death screen, the
// other reward buttons and the share button in a row on the pause screen.
#include "services/GameServices.hpp"

#include "combat/CharContrActions.hpp"
#include "core/records/HumAIKnowelegeBase.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Resources.hpp"
#include "ui/Notifications.hpp"
#include "ui/Screens.hpp"
#include "ui/base/InterfaceAnalytics.hpp"
#include "ui/base/LocalizeAdapter.hpp"
#include "ui/base/UIScreens.hpp"

namespace baseLogic {

using monetization::AdsManager;
using ui::Widget;
using ui::WidgetKind;

ServicesConfig ServicesConfig::Load() {
    ServicesConfig c;
    try {
        if (!engine::Resources::Exists("Services")) return c;
        const nlohmann::json doc = engine::Resources::LoadJson("Services");
        if (auto it = doc.find("gameId"); it != doc.end() && it->is_string()) c.gameId = it->get<std::string>();
        if (auto it = doc.find("storePage"); it != doc.end() && it->is_string()) c.storePage = it->get<std::string>();
        if (auto it = doc.find("reminderDays"); it != doc.end() && it->is_array()) {
            c.reminderDays.clear();
            for (const auto& d : *it)
                if (d.is_number() && d.get<double>() > 0 && d.get<double>() <= 365 && c.reminderDays.size() < 16)
                    c.reminderDays.push_back(d.get<float>());
        }
    } catch (const std::exception& e) {
        engine::Debug::LogWarning(std::string("Services settings ignored: ") + e.what());
    }
    return c;
}

void GameServices::Install() {
    GameUI::AddExtensionFactory("services", [](GameUI& ui) { return std::make_unique<GameServices>(ui); });
}

GameServices::GameServices(GameUI& ui)
    : ui_(ui), config_(ServicesConfig::Load()), review_(config_.storePage) {
    inst_ = this;
    // Analytics: the desktop file, fed by the interface, the action queues and the quests.
    AnalyticController::SetService(&analytics_);
    InterfaceAnalytics::SetSink([](const std::string& name) { AnalyticController::OnSinglePerUserEvent(name); });
    actionToken_ = QVTPC::CharContrActions::GlobalOnAnalyticsEvent.Subscribe(
        [](std::string_view name, bool) { AnalyticController::OnSinglePerUserEvent(std::string(name)); });
    QVTPC::HumAIKnowelegeBase::QuestActivatedHook = [](int, const std::string& name) {
        AnalyticController::QuestActivated(name);
    };
    QVTPC::HumAIKnowelegeBase::QuestCompletedHook = [](int, const std::string& name) {
        AnalyticController::QuestComleted(name);
    };
    // Reminders: what came due since the last run is shown first, then the routine
    // cancels everything and schedules a fresh set.
    notifications_ = std::make_unique<DesktopNotifications>(makePresenter ? makePresenter()
                                                                          : std::make_unique<LibnotifyPresenter>());
    notifications_->DeliverDue();
    reminders_ = std::make_unique<SNotificationController>(
        *notifications_, config_.reminderDays, [] { return InventoryScreen::GetRandomTooltip(); },
        [] { return Localize("App_Name"); });
    SettingsScreen::onNotificationsChanged = [] { SNotificationController::Init(); };
    // The local clock of the pacing: the wall clock when the interface came up, moved on
    // by the interface's own time, so a headless run of the same script waits the same.
    if (!LocalDateTime::Clock) {
        const LocalDateTime start = LocalDateTime::SystemNow();
        LocalDateTime::Clock = [start] {
            return start + static_cast<std::int64_t>(UnscaledClock::Now());
        };
        ownsClock_ = true;
    }
    AdsManager::ShowNotification = [](const std::string& text) {
        CenterNotificationController::Show(text, CenterNotificationController::Types::basic, true);
    };

    Widget& root = ui.canvas().root();
    if (Widget* overlay = root.Find("overlay")) video_.AttachScreen(*overlay);
    AdsManager::SetService(&video_);
    AdsManager::Initialize(config_.gameId);

    // Death screen: revive for a video.
    if (Widget* col = root.Find("failGame/buttons")) {
        col->Place(0.5f, 0.62f, 0, 0, 420, 196);
        Widget& b = uistyle::Button(*col, "reviveByAd", "uiReviveByAd", {});
        resurrection_ = std::make_unique<monetization::ResurrectionBtn>(b);
    }
    // Pause screen (where the pointer is free in the window): gold, arrows or bolts, or
    // hunger and energy back, for a video; and the share button.
    if (Widget* pause = root.Find("pauseGame")) {
        Widget& row = pause->Add("adRewards", WidgetKind::Panel).Place(0.5f, 1, 0, -6, 930, 48, 0.5f, 1);
        row.Layout(ui::LayoutKind::Horizontal, 10, 0);
        const std::pair<Types, const char*> kinds[] = {
            {Types::golds, "golds"}, {Types::arrows, "arrows"}, {Types::bolts, "bolts"}};
        for (const auto& [type, name] : kinds) {
            Widget& b = row.Add(name, WidgetKind::Button).Size(170, 48);
            b.Font(20, ui::UiTextAlign::Center).Color(uistyle::kButton);
            Widget& icon = b.Add("icon", WidgetKind::Image).Place(0, 0.5f, 8, 0, 30, 30, 0, 0.5f);
            icon.Icon(std::string("icons/") + name);
            icon.fillColor = uistyle::kAccent;
            Widget& mark = b.Add("marker", WidgetKind::Image).Place(1, 0.5f, -6, 0, 20, 20, 1, 0.5f);
            mark.Icon("ring");
            mark.fillColor = uistyle::kAccent;
            collectibles_.push_back(std::make_unique<monetization::RewardedAdBtnAddCollecteble>(
                b, mark, std::vector<Types>{type}));
        }
        Widget& refill = row.Add("refreshChar", WidgetKind::Button).Size(200, 48);
        refill.Key("uiAdRefill").Font(18, ui::UiTextAlign::Center).Color(uistyle::kButton);
        Widget& mark = refill.Add("marker", WidgetKind::Image).Place(1, 0.5f, -6, 0, 20, 20, 1, 0.5f);
        mark.Icon("ring");
        mark.fillColor = uistyle::kAccent;
        refresh_ = std::make_unique<monetization::RewardedAdBtnRefreshChar>(refill, mark);
        Widget& shareBtn = row.Add("share", WidgetKind::Button).Size(180, 48);
        shareBtn.Key("uiShare").Font(18, ui::UiTextAlign::Center).Color(uistyle::kButton);
        share_ = std::make_unique<ShareButton>(shareBtn, config_.storePage);
    }
}

GameServices::~GameServices() {
    SettingsScreen::onNotificationsChanged = nullptr;
    reminders_.reset();
    QVTPC::HumAIKnowelegeBase::QuestActivatedHook = nullptr;
    QVTPC::HumAIKnowelegeBase::QuestCompletedHook = nullptr;
    QVTPC::CharContrActions::GlobalOnAnalyticsEvent.Unsubscribe(actionToken_);
    InterfaceAnalytics::SetSink(nullptr);
    if (AnalyticController::Service() == &analytics_) AnalyticController::SetService(nullptr);
    video_.DetachScreen();
    if (AdsManager::Service() == &video_) AdsManager::SetService(nullptr);
    AdsManager::ShowNotification = nullptr;
    if (ownsClock_) LocalDateTime::Clock = nullptr;
    if (inst_ == this) inst_ = nullptr;
}

monetization::RewardedAdBtnAddCollecteble& GameServices::collectible(Types type) {
    for (auto& c : collectibles_)
        if (c->types().front() == type) return *c;
    return *collectibles_.front();
}

void GameServices::Update(float dt) {
    video_.Update(dt);
    levelUp_.Update();
    review_.Update();
    if (share_) share_->Update(dt);
    reminders_->Update(dt);
    if (resurrection_) resurrection_->Update(dt);
    if (refresh_) refresh_->Update(dt);
    for (auto& c : collectibles_) c->Update(dt);
}

bool GameServices::OnKey(int key) {
    if (!video_.Showing()) return false;
    const auto k = static_cast<GameUI::Key>(key);
    if (k == GameUI::Key::Enter || k == GameUI::Key::Escape) video_.Skip();
    return true;
}

void GameServices::SyncButtons() {
    if (resurrection_) resurrection_->Update(0);
    if (refresh_) refresh_->Update(0);
    for (auto& c : collectibles_) c->Update(0);
}

void GameServices::OnWorldChanged() {
    levelUp_.Unbind();
    review_.Cancel();
    // A video cut off by a load or the menu fails; its request is abandoned.
    if (video_.Showing()) video_.Complete(monetization::IAdsService::ShowResult::Failed);
}

}  // namespace baseLogic
