// The rewarded-video buttons.
#include "services/RewardedAdButtons.hpp"

#include <limits>
#include <random>

#include "core/records/ContainerObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/RemoteSettings.hpp"
#include "ui/Notifications.hpp"
#include "ui/base/LocalizeAdapter.hpp"

namespace baseLogic::monetization {

namespace {

// Seconds between two checks while a button is shown. It also bounds how stale an offer can be:
// availability that changes just after a check reaches the widget about 2 s later.
constexpr float kCheckPeriod = 2.0f;
using Sp = QVTPC::enums::SpecifedParams;
using Dp = QVTPC::enums::DependetParams;
using NT = CenterNotificationController::Types;

std::minstd_rand& Rng() {
    static std::minstd_rand rng(0x5EED);
    return rng;
}

QVTPC::LifeObject* Player() {
    return QVTPC::TPCObjectsManager::GetAs<QVTPC::LifeObject>(0);
}

}  // namespace

// Spreads the first checks over 0 to just under 2 s, so buttons shown in the same frame need not
// check together. A draw of 0.25 gives 0.5 s.
float AdButtonBase::RandomFirstDelay() {
    return 2.0f * std::uniform_real_distribution<float>(0.0f, 1.0f)(Rng());
}

void AdButtonBase::SeedRandom(std::uint64_t seed) {
    // Folds a 64-bit seed into 1..2147483646, the states this generator can hold; zero is not one
    // of them. Seeds 0 and 2147483646 both become 1.
    Rng().seed(static_cast<std::minstd_rand::result_type>(seed % 2147483646u + 1));
}

AdsManager::Request AdButtonBase::Request(AdsManager::Callback onCompleted, AdsManager::Callback onFailed) {
    const AdsManager::Request r = AdsManager::ShowRewardedAd(std::move(onCompleted), std::move(onFailed));
    // A refused request keeps the earlier name, so the watch-ad command can compare this with its
    // placement while a video is playing.
    if (r == AdsManager::Request::Shown) lastShown = placement;
    return r;
}

void AdButtonBase::Update(float dt) {
    // With a parent, the parent's visibility decides. ResurrectionBtn sets its own widget inactive
    // at the limit, and testing that widget here would read as the screen closing.
    const bool shown = button_.parent() ? button_.parent()->ActiveInHierarchy() : button_.ActiveInHierarchy();
    if (shown != enabled_) {
        enabled_ = shown;
        if (shown)
            OnEnable();
        else {
            checking_ = false;
            OnDisable();
        }
    }
    // OnEnable runs earlier in this same call, so a first delay of 0 leads to a check in the frame
    // the button appears.
    if (!enabled_ || !checking_) return;
    timer_ -= dt;
    // Catches up after a long frame. With 0.5 s left and a frame of 5 s the timer goes to -4.5,
    // then three checks bring it to 1.5. The flag is tested again on each turn so that a check may
    // stop the loop.
    while (checking_ && timer_ <= 0) {
        timer_ += kCheckPeriod;
        Check();
    }
}

// ---- gold, arrows, bolts -------------------------------------------------------------------

RewardedAdBtnAddCollecteble::RewardedAdBtnAddCollecteble(ui::Widget& button, ui::Widget& image,
                                                         std::vector<Types> types)
    : AdButtonBase(button, ""), _image(image), Types_(std::move(types)) {
    // Guarantees at least one type, because the front element is read here and again in OnEnable.
    // That first type decides the placement name and the count for the whole list.
    if (Types_.empty()) Types_.push_back(Types::golds);
    placement = Types_.front() == Types::arrows ? "arrows" : Types_.front() == Types::bolts ? "bolts" : "golds";
    count = RewardCount(Types_.front());
    button_.Text("+" + std::to_string(count));
    button_.onClick = [this] { Press(); };
    _image.active = false;
    button_.interactable = false;
}

// The division drops the remainder: a price of 100 with a bolt cost of 30 gives 3 bolts. A cost of
// 0 gives a reward of 0 instead of a division by zero.
int RewardedAdBtnAddCollecteble::RewardCount(Types first) {
    const auto& gp = QVTPC::GlobalSettings::Inst().GPSettings;
    const int price = gp.RewardedAdPrice;
    if (first == Types::bolts) return gp.BoltsCost != 0 ? price / gp.BoltsCost : 0;
    if (first == Types::arrows) return gp.ArrowsCost != 0 ? price / gp.ArrowsCost : 0;
    return price;
}

void RewardedAdBtnAddCollecteble::SetNeedRefresh(bool v) {
    if (v == needRefresh) return;
    needRefresh = v;
    _image.active = v;
    button_.interactable = v;
}

void RewardedAdBtnAddCollecteble::OnEnable() {
    // The setter returns early when the value is unchanged. Going through true first makes the
    // second call really write the widgets, even if something else changed them meanwhile.
    SetNeedRefresh(true);
    SetNeedRefresh(false);
    count = RewardCount(Types_.front());
    button_.Text("+" + std::to_string(count));
    Check();
    StartChecks(RandomFirstDelay());
}

void RewardedAdBtnAddCollecteble::OnDisable() {
    StopChecks();
    SetNeedRefresh(false);
}

void RewardedAdBtnAddCollecteble::Check() {
    // Without a player the last state stays as it is.
    if (Player()) SetNeedRefresh(AdsManager::IsRewardAdAvailable());
}

std::optional<AdsManager::Request> RewardedAdBtnAddCollecteble::Press() {
    if (!needRefresh) return std::nullopt;
    // The offer is withdrawn before the request, so a second click before the next check asks for
    // nothing. That check can bring the offer back.
    SetNeedRefresh(false);
    // The callback gets copies of the types and the count, so it doesn't depend on the button when
    // the video ends. The player is looked up at that moment too, and each listed type receives
    // the full reward: two types with a count of 50 add 50 of both.
    const std::vector<Types> types = Types_;
    const int reward = count;
    return Request(
        [types, reward] {
            auto* player = QVTPC::TPCObjectsManager::GetAs<QVTPC::ContainerObject>(0);
            if (!player) return;
            for (Types t : types) player->AddCollectebleCount(t, reward);
        },
        nullptr);
}

// ---- hunger and energy -----------------------------------------------------------------

RewardedAdBtnRefreshChar::RewardedAdBtnRefreshChar(ui::Widget& button, ui::Widget& image)
    : AdButtonBase(button, "refreshChar"), _image(image) {
    button_.onClick = [this] { Press(); };
    _image.active = false;
    button_.interactable = false;
}

void RewardedAdBtnRefreshChar::SetNeedRefresh(bool v) {
    if (v == needRefresh) return;
    needRefresh = v;
    _image.active = v;
    button_.interactable = v;
}

bool RewardedAdBtnRefreshChar::PlayerNeedsRefill() {
    QVTPC::LifeObject* p = Player();
    return p && (p->GetParametr(Sp::hunger) >= 0 || p->GetParametr(Sp::energy) <= 0);
}

void RewardedAdBtnRefreshChar::OnEnable() {
    StartChecks(RandomFirstDelay());
}

void RewardedAdBtnRefreshChar::OnDisable() {
    StopChecks();
    SetNeedRefresh(false);
}

void RewardedAdBtnRefreshChar::Check() {
    if (Player()) SetNeedRefresh(AdsManager::IsRewardAdAvailable() && PlayerNeedsRefill());
}

std::optional<AdsManager::Request> RewardedAdBtnRefreshChar::Press() {
    if (!needRefresh) return std::nullopt;
    SetNeedRefresh(false);
    return Request(
        [] {
            if (QVTPC::LifeObject* p = Player()) {
                // The life record clamps both: fully fed, fully rested.
                p->SetParametr(Sp::hunger, std::numeric_limits<float>::lowest());
                p->SetParametr(Sp::energy, std::numeric_limits<float>::max());
            }
            CenterNotificationController::Show(Localize("strengthComeBack"), NT::basic, false);
        },
        [] { CenterNotificationController::Show(Localize("adFailed"), NT::basic, false); });
}

// ---- resurrection ----------------------------------------------------------------------

ResurrectionBtn::ResurrectionBtn(ui::Widget& button) : AdButtonBase(button, "resurrection") {
    button_.onClick = [this] { Press(); };
}

int ResurrectionBtn::Limit() {
    return engine::RemoteSettings::GetInt(AdsManager::kResurrectionCountKey, AdsManager::kDefaultResurrectionCount);
}

// At the limit the button hides and no checks are started. With a limit of 2, the third death
// screen in a run shows no button.
void ResurrectionBtn::OnEnable() {
    if (count >= Limit()) {
        button_.active = false;
        return;
    }
    button_.active = true;
    StopChecks();
    StartChecks(0);
}

void ResurrectionBtn::OnDisable() {
    StopChecks();
}

void ResurrectionBtn::Check() {
    button_.interactable = AdsManager::IsRewardAdAvailable();
}

std::optional<AdsManager::Request> ResurrectionBtn::Press() {
    if (!button_.active || !button_.interactable) return std::nullopt;
    return Request(
        [] {
            QVTPC::LifeObject* p = Player();
            // Death is tested again when the video completes, so a player revived in the meantime
            // uses up none of the limit.
            if (!p || !p->IsDead()) return;
            p->Resurrection();
            ++count;
        },
        nullptr);
}

}  // namespace baseLogic::monetization
