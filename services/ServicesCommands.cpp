// ads, watch-ad.
#include "services/ServicesCommands.hpp"

#include "core/records/ContainerObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "services/GameServices.hpp"
#include "services/OnStartAnalyticEvent.hpp"
#include "simulation/CommandTable.hpp"
#include "simulation/HeadlessGame.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using baseLogic::GameServices;
using baseLogic::LocalDateTime;
using baseLogic::monetization::AdsManager;
using baseLogic::monetization::IAdsService;
using baseLogic::monetization::ResurrectionBtn;
using Types = enums::CollectebleTypes;
using Sp = enums::SpecifedParams;

// Both commands come through here. It refuses a run without an interface, or one whose interface
// belongs to another game, then settles the interface and syncs the buttons, so what follows reads
// current button states.
GameServices& Services(CommandContext& ctx) {
    GameServices* s = GameServices::Inst();
    if (!s || &s->ui().game() != &ctx.game) throw CommandError("no interface in this run");
    s->ui().Settle();
    // The buttons see the screens as they are after the last frame's switch.
    s->SyncButtons();
    return *s;
}

json PacingJson() {
    // Evaluated once, so that all the fields describe the same moment.
    const AdsManager::Pacing p = AdsManager::EvaluatePacing();
    json out = {{"now", p.now.ToString()},
                {"cycleStart", p.cycleStart.ToString()},
                {"lastTime", p.lastTime.ToString()},
                {"count", p.count},
                {"limit", p.limit},
                {"coolDownHours", p.coolDownHours},
                {"minIntervalMinutes", p.minIntervalMinutes},
                {"passes", p.passes},
                {"wait", p.passes ? json(nullptr) : json(AdsManager::FormatRemaining(p.remainingSeconds))}};
    if (p.mendedDate) out["mendedDate"] = true;
    return out;
}

json AdsState(GameServices& s) {
    const std::int64_t since = LocalDateTime::Now() - AdsManager::LastAdRewardTime();
    const bool ready = AdsManager::IsAdAvailable();
    const bool available = AdsManager::IsRewardAdAvailable();
    json pacing = PacingJson();
    // The minimum date stands for no reward so far and is reported as null, since the difference
    // from it would be a meaningless number of seconds.
    json out = {{"ready", ready},
                {"showing", s.video().Showing()},
                {"available", available},
                {"secondsSinceReward",
                 AdsManager::LastAdRewardTime() == LocalDateTime::MinValue() ? json(nullptr) : json(since)},
                {"rewardGapSeconds", AdsManager::kRewardGapSeconds},
                {"pacing", pacing},
                {"resurrections", {{"count", ResurrectionBtn::count}, {"limit", ResurrectionBtn::Limit()}}}};
    // An offer needs both an available reward video and the pacing rules; either one alone isn't
    // enough.
    const bool may = available && pacing["passes"].get<bool>();
    out["mayOffer"] = may;
    if (!may) {
        // The first cause that holds is the one reported. The last branch is reached only when a
        // video is available and the pacing refuses, which is exactly when the wait is a string
        // and not null, so reading it as text works.
        if (s.video().Showing())
            out["reason"] = "a video is playing";
        else if (!ready)
            out["reason"] = "no video is ready";
        else if (!available)
            out["reason"] = "too soon after the last reward (30 s)";
        else
            out["reason"] = "the pacing: wait " + pacing["wait"].get<std::string>();
    }
    return out;
}

// The match is exact and in lower case. Anything else ends the command with an error that lists
// the accepted words.
IAdsService::ShowResult ResultArg(const std::string& text) {
    if (text == "finished") return IAdsService::ShowResult::Finished;
    if (text == "skipped") return IAdsService::ShowResult::Skipped;
    if (text == "failed") return IAdsService::ShowResult::Failed;
    throw CommandError("no result \"" + text + "\" (finished, skipped, failed)");
}

// A refusal is an ordinary answer with a reason, unlike a wrong argument or a missing player,
// which throw.
json Refused(const std::string& placement, const std::string& reason) {
    return {{"placement", placement}, {"shown", false}, {"reason", reason}};
}

json PlayerGoods() {
    auto* c = TPCObjectsManager::GetAs<ContainerObject>(0);
    // Without a player record the result is a JSON null, so callers must test for an object before
    // reading counts.
    if (!c) return nullptr;
    return {{"golds", c->GetCollectebleCount(Types::golds)},
            {"arrows", c->GetCollectebleCount(Types::arrows)},
            {"bolts", c->GetCollectebleCount(Types::bolts)}};
}

json PlayerLife() {
    auto* p = TPCObjectsManager::GetAs<LifeObject>(0);
    if (!p) return nullptr;
    return {{"dead", p->IsDead()},
            {"currentHealth", p->GetParametr(Sp::currentHealth)},
            {"hunger", p->GetParametr(Sp::hunger)},
            {"energy", p->GetParametr(Sp::energy)}};
}

// Plays one rewarded video from press to reward. The arguments are checked first, then either a
// running video is taken over or the placement's button is pressed, and finally the video is
// completed with the given result and the changes are reported.
json WatchAd(CommandContext& ctx, const std::vector<std::string>& a) {
    static const char* kPlacements = "resurrection, refreshChar, golds, arrows, bolts";
    const std::string& placement = a[1];
    const IAdsService::ShowResult result = ResultArg(a[2]);
    if (placement != "resurrection" && placement != "refreshChar" && placement != "golds" && placement != "arrows" &&
        placement != "bolts")
        throw CommandError("no placement \"" + placement + "\" (" + kPlacements + ")");
    GameServices& s = Services(ctx);
    auto* player = TPCObjectsManager::GetAs<LifeObject>(0);
    if (!player) throw CommandError("no player");
    // The goods and the resurrection count are noted before any press or completion, because the
    // reward callbacks change them and the report compares against these values.
    const json goodsBefore = PlayerGoods();
    const int revivedBefore = ResurrectionBtn::count;
    if (s.video().Showing()) {
        // A video the player started by pressing the button: it ends as told.
        if (baseLogic::monetization::AdButtonBase::lastShown != placement)
            return Refused(placement, "a video for " + baseLogic::monetization::AdButtonBase::lastShown + " is playing");
    } else {
        baseLogic::monetization::AdButtonBase* button = nullptr;
        if (placement == "resurrection") {
            if (!player->IsDead()) return Refused(placement, "the player is alive");
            // This has to come before the hidden test: the button decides whether to hide when it
            // is enabled, so on a closed death screen its hidden state may be left from an earlier
            // showing.
            if (!s.resurrection().enabled()) return Refused(placement, "the death screen is not shown");
            if (s.resurrection().hidden())
                return Refused(placement, "no more resurrections by video in this run (" +
                                              std::to_string(ResurrectionBtn::Limit()) + ")");
            button = &s.resurrection();
        } else {
            if (player->IsDead()) return Refused(placement, "the player is dead");
            if (placement == "refreshChar") {
                // Asked here to give the right reason. The button's check also includes this rule,
                // but its press would merely return nothing, which is explained below as a missing
                // or too early video.
                if (!baseLogic::monetization::RewardedAdBtnRefreshChar::PlayerNeedsRefill())
                    return Refused(placement, "the player is neither hungry nor out of energy");
                button = &s.refresh();
            } else {
                // Each of the three goods has its own button, chosen by type.
                button = &s.collectible(placement == "golds"    ? Types::golds
                                        : placement == "arrows" ? Types::arrows
                                                                : Types::bolts);
            }
        }
        // The button as the player finds it now (its 2-s check brought forward). The command
        // stands for the player choosing that reward; the rules are the button's and the
        // request's, whichever screen shows the button.
        button->Check();
        // Taken before the press, so the wait reported for a refusal belongs to the state the
        // request met.
        const AdsManager::Pacing pacing = AdsManager::EvaluatePacing();
        const std::optional<AdsManager::Request> req = button->Press();
        // No value means the button wasn't on offer. The tests above have ruled out the player's
        // condition and the resurrection limit, which leaves a video that isn't ready or the gap
        // after the last reward.
        if (!req) {
            if (!AdsManager::IsAdAvailable()) return Refused(placement, "no video is ready");
            return Refused(placement, "too soon after the last reward (30 s)");
        }
        if (*req == AdsManager::Request::PacingRefused) {
            json out = Refused(placement, "the pacing");
            out["wait"] = AdsManager::FormatRemaining(pacing.remainingSeconds);
            out["message"] = AdsManager::WaitMessage(pacing.remainingSeconds);
            return out;
        }
        // Other refusals are passed on under the request's own name.
        if (*req != AdsManager::Request::Shown) return Refused(placement, std::string(AdsManager::RequestName(*req)));
    }
    // The request can report a shown video that is already over. There is then nothing to
    // complete, so the given result is not applied.
    if (!s.video().Showing()) return Refused(placement, "the video closed at once");
    s.video().Complete(result);
    // The interface is settled before the results are read, so the report describes the state
    // after the video has closed.
    s.ui().Settle();
    json out = {{"placement", placement},
                {"shown", true},
                {"result", std::string(baseLogic::monetization::ShowResultName(result))},
                {"counted", AdsManager::EvaluatePacing().count}};
    bool rewarded = false;
    if (placement == "resurrection") {
        // The count rises only when the callback really revived a dead player, so it proves the
        // reward better than the result does.
        rewarded = ResurrectionBtn::count > revivedBefore;
        out["resurrections"] = ResurrectionBtn::count;
    } else if (placement == "refreshChar") {
        // The refill keeps no counter and no earlier values are compared here, so a finished video
        // is taken as the reward.
        rewarded = result == IAdsService::ShowResult::Finished;
    } else {
        const json after = PlayerGoods();
        json added = json::object();
        if (goodsBefore.is_object() && after.is_object())
            for (auto& [k, v] : after.items()) {
                // Only changes are listed: gold going from 100 to 150 with arrows and bolts
                // unchanged gives just 50 for golds. Both objects come from PlayerGoods and so
                // share their keys, which the lookup in the constant earlier one relies on.
                const int d = v.get<int>() - goodsBefore[k].get<int>();
                if (d != 0) added[k] = d;
            }
        // For goods the reward is judged by what arrived. A finished video with a count of 0 adds
        // nothing and is reported as not rewarded.
        rewarded = !added.empty();
        out["added"] = added;
    }
    out["rewarded"] = rewarded;
    out["player"] = PlayerLife();
    out["goods"] = PlayerGoods();
    return out;
}

}  // namespace

// Installs the services and registers their components along with the commands, since both
// commands look for the services instance when they run.
void RegisterServicesCommands(CommandTable& table) {
    GameServices::Install();
    baseLogic::RegisterServicesComponents();
    table.Add({"ads", "ads", 0, 0, false,
               [](CommandContext& ctx, const std::vector<std::string>&) { return AdsState(Services(ctx)); }});
    // WatchAd reads its two arguments by index without testing the size, so it depends on the
    // count of 2 given here.
    table.Add({"watch-ad", "watch-ad PLACEMENT finished|skipped|failed", 2, 2, true, WatchAd});
}

}  // namespace QVTPC
