// The three buttons that offer a rewarded video: gold, arrows or bolts for a video
// (`RewardedAdBtnAddCollecteble`), a refill of hunger and energy (`RewardedAdBtnRefreshChar`)
// and a resurrection on the death screen (`ResurrectionBtn`). Each follows its widget: it
// is enabled while the widget is shown and runs its check every 2 s then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records/RecordEnums.hpp"
#include "services/AdsManager.hpp"
#include "ui/base/Widget.hpp"

namespace baseLogic::monetization {

// Enable and disable by the widget's visibility, and a repeating check.
class AdButtonBase {
  public:
    AdButtonBase(ui::Widget& button, std::string placementName)
        : placement(std::move(placementName)), button_(button) {}
    virtual ~AdButtonBase() = default;
    // One frame of unscaled time.
    void Update(float unscaledDelta);
    bool enabled() const { return enabled_; }
    ui::Widget& button() { return button_; }
    // The check as the next tick would run it.
    virtual void Check() = 0;
    // The player pressed it; what the request ended as (nothing asked when not offered).
    virtual std::optional<AdsManager::Request> Press() = 0;
    // The first check's random delay: 2 s times a value in 0..1, from the buttons' own
    // random source so the world's stream is left alone.
    static float RandomFirstDelay();
    static void SeedRandom(std::uint64_t seed);
    // The placement name of the button whose press last started a video.
    static inline std::string lastShown;
    std::string placement;

  protected:
    virtual void OnEnable() = 0;
    virtual void OnDisable() = 0;
    void StartChecks(float firstDelay) { timer_ = firstDelay, checking_ = true; }
    void StopChecks() { checking_ = false; }
    // A request made by this button; remembers it when a video started.
    AdsManager::Request Request(AdsManager::Callback onCompleted, AdsManager::Callback onFailed);
    ui::Widget& button_;

  private:
    bool enabled_ = false;
    bool checking_ = false;
    float timer_ = 0;
};

class RewardedAdBtnAddCollecteble : public AdButtonBase {
  public:
    using Types = QVTPC::enums::CollectebleTypes;
    RewardedAdBtnAddCollecteble(ui::Widget& button, ui::Widget& image, std::vector<Types> types);
    bool NeedRefresh() const { return needRefresh; }
    void SetNeedRefresh(bool v);
    void Check() override;
    std::optional<AdsManager::Request> Press() override;
    // The reward per type: the ad's price in gold, or that price in arrows or bolts.
    static int RewardCount(Types first);
    int count = 0;
    const std::vector<Types>& types() const { return Types_; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    ui::Widget& _image;
    std::vector<Types> Types_;
    bool needRefresh = false;
};

class RewardedAdBtnRefreshChar : public AdButtonBase {
  public:
    RewardedAdBtnRefreshChar(ui::Widget& button, ui::Widget& image);
    bool NeedRefresh() const { return needRefresh; }
    void SetNeedRefresh(bool v);
    void Check() override;
    std::optional<AdsManager::Request> Press() override;
    // Hungry (hunger at or above 0) or out of energy.
    static bool PlayerNeedsRefill();

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    ui::Widget& _image;
    bool needRefresh = false;
};

class ResurrectionBtn : public AdButtonBase {
  public:
    explicit ResurrectionBtn(ui::Widget& button);
    // Resurrections granted by video in this run of the application.
    static inline int count = 0;
    static int Limit();
    void Check() override;
    std::optional<AdsManager::Request> Press() override;
    bool hidden() const { return !button_.active; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace baseLogic::monetization
