// The game's screens, each built under its panel by GameUI: menus and save slots,
// settings, the HUD with the interaction options and the death screen, the inventory.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/records/Event.hpp"
#include "core/records/RecordEnums.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Handle.hpp"
#include "ui/base/Widget.hpp"

class GameUI;
class TraidingUIController;
namespace QVTPC {
class TradeElement;
class CharacterController;
class HumanoidObject;
class LifeObject;
class ContainerObject;
}  // namespace QVTPC

// ---- save slots ---------------------------------------------------------------------------

// What the lists show about one slot.
struct SlotState {
    int slot = 0;
    bool saved = false;     // a file exists (this version's or an older one)
    bool current = false;   // the file is this version's
    std::string damage;     // why the file cannot be loaded; empty when it reads as a sound world
    std::string label;      // number and time, "AUTO" for slot 0
    bool correct() const { return saved && current && damage.empty(); }
};
// Never throws: an unreadable file is a damaged slot.
SlotState ReadSlotState(int slot);

class MenuScreens {
  public:
    MenuScreens(GameUI& ui, ui::Widget& mainMenu, ui::Widget& pause, ui::Widget& loading);

    // The main menu's start control and the load list, drawn again from the slots.
    void RefreshMainMenu();
    void RefreshLoadList();
    void RefreshSaveList();
    void OpenLoadList();
    void CloseLoadList();
    bool LoadListOpen() const;
    // Asks before leaving the world for the menu (no save).
    void AskExitToMenu();
    // The exit dialog of the main menu.
    void AskQuit();
    // Starts a game from the slot (-1: a new world), asking first for a damaged slot.
    void StartFromSlot(int slot);
    void SaveToSlot(int slot);
    void Update();

  private:
    ui::Widget& SlotButton(ui::Widget& list, const SlotState& s, std::function<void()> onClick);
    GameUI& ui_;
    ui::Widget& mainMenu_;
    ui::Widget& pause_;
    ui::Widget* continueBtn_ = nullptr;
    ui::Widget* continueLabel_ = nullptr;
    ui::Widget* loadBtn_ = nullptr;
    ui::Widget* loadPanel_ = nullptr;
    ui::Widget* loadList_ = nullptr;
    ui::Widget* saveList_ = nullptr;
    ui::Widget* pauseMap_ = nullptr;
    ui::Widget* pauseMarker_ = nullptr;
};

// ---- settings -------------------------------------------------------------------------------

class QualitySettingsController {
  public:
    static constexpr const char* PrefsName = "QualitySettingsPrefs";
    static constexpr int kLevels = 5;
    // Reads the stored level or, when none was chosen yet, picks one from the machine.
    static void Init();
    static int CurrentQuality() { return currentQuality; }
    static void SetCurrentQuality(int level);
    static bool IsHighQuality() { return currentQuality > 2; }
    static bool IsUltraQuality() { return currentQuality == 4; }
    // 4 above 3000 MB of memory, 3 above 2000 MB, else 2.
    static int DetectLevel(long long memoryMegabytes);
    static long long SystemMemoryMegabytes();
    static const std::vector<std::string>& LevelKeys();
    // How far the renderer draws and where its fog starts and ends at a level.
    struct RenderReach {
        float farClip, fogStart, fogEnd;
        bool drawSmallObjects;
    };
    static RenderReach ReachFor(int level);
    static inline QVTPC::Event<> OnChanged;

  private:
    static inline int currentQuality = 2;
};

class SettingsScreen {
  public:
    SettingsScreen(GameUI& ui, ui::Widget& panel);
    ~SettingsScreen();
    // Shows every option's stored value in its control.
    void Refresh();
    // Stored options with values no build writes (a volume of 7, a mode of 9) go back to
    // their defaults, with one warning naming them all.
    static void SanitizeStoredOptions();
    // Called when the reminder-notification option changes (the reminders reschedule).
    static inline std::function<void()> onNotificationsChanged;
    // Where Back goes.
    void SetReturnScreen(int screenType) { returnTo_ = screenType; }
    void Back();

  private:
    void Build();
    void Relabel();
    GameUI& ui_;
    ui::Widget& panel_;
    ui::Widget* list_ = nullptr;
    int returnTo_ = 2;
    QVTPC::Event<>::Token qualityToken_ = 0;
};

// ---- HUD ------------------------------------------------------------------------------------

// The quarter-ring gauge of one energy pool of the player's actions (attack-to-block by
// default): its fill, the refill ring, and the black block image that fades in when the
// pool runs dry and the white flash when it can be used again.
class UIActionEnergy {
  public:
    UIActionEnergy(ui::Widget& parent, int actionType);
    ~UIActionEnergy();
    // Binds to the player's pool (nothing while the player has no body).
    void Bind();
    void Unbind();
    void Update(float unscaledDelta);
    bool bound() const { return energyToken_ != 0; }
    // What the gauge shows.
    float EnergyFill() const;
    float RefreshFill() const;
    float BlockAlpha() const;
    float UnblockAlpha() const;
    bool Usable() const { return usable_; }
    // The pool's events, as the action queue raises them.
    void OnChanged(float f);
    void OnRefreshChanged(float f);

  private:
    void SetUsable(bool usable);
    int type_;
    ui::Widget *root_ = nullptr, *energy_ = nullptr, *refresh_ = nullptr, *block_ = nullptr, *unblock_ = nullptr;
    // The pool lives in the player's character controller: held through a handle that
    // reads as null once the body is gone.
    engine::Handle<QVTPC::CharacterController> controller_;
    std::uint64_t energyToken_ = 0, refreshToken_ = 0;
    bool usable_ = true;
    bool flashing_ = false, flashUp_ = true;
};

class HudScreens {
  public:
    HudScreens(GameUI& ui, ui::Widget& game, ui::Widget& options, ui::Widget& fail);
    ~HudScreens();
    // Binds to the player of a new world (and drops the old one's subscriptions).
    void BindWorld();
    void UnbindWorld();
    void Update(float dt);
    // The interaction options of the object in use.
    void RefreshOptions();
    int EnemieId() const { return enemieID_; }
    int UseButtonId() const { return useId_; }
    UIActionEnergy& gauge() { return *gauge_; }
    // The trade panel of the interaction screen.
    TraidingUIController& trading() { return *trade_; }
    // The low-frame-rate hint: frames counted over 15-s windows of the game screen.
    static constexpr const char* kQualityHintKey = "qualitySettingsNotificator";
    // The use button (or the Submit key): starts using the selected object.
    void PressUse();

  private:
    void SetEnemieId(int id);
    void UpdatePlayerPanel(float dt);
    void UpdateUseButton(float dt);
    void UpdateMiniMap();
    void OnPlayerParamChanged();
    void UpdateQualityHint(float unscaledDelta);
    void UpdateAmmo();
    std::unique_ptr<UIActionEnergy> gauge_;
    std::unique_ptr<TraidingUIController> trade_;
    // The ammunition counter beside the energy gauge: arrows (or bolts) of the launcher in
    // the bow slot, red when they have run out, hidden without one.
    ui::Widget* ammo_ = nullptr;
    float ammoTimer_ = 0;
    std::uint64_t equipToken_ = 0;
    std::uint64_t questToken_ = 0;
    int hintCounter_ = 0;
    double hintStart_ = 0;
    bool hintDone_ = false;
    int pendingMessage_ = -1;
    float messageWait_ = 0;
    GameUI& ui_;
    ui::Widget& game_;
    ui::Widget& options_;
    ui::Widget& fail_;
    ui::Widget *health_ = nullptr, *energy_ = nullptr, *hunger_ = nullptr, *status_ = nullptr;
    ui::Widget *enemyPanel_ = nullptr, *enemyName_ = nullptr, *enemyHealth_ = nullptr;
    ui::Widget *useBtn_ = nullptr, *useFixed_ = nullptr, *useIcon_ = nullptr;
    ui::Widget *clock_ = nullptr, *level_ = nullptr, *miniMap_ = nullptr;
    ui::Widget *optTitle_ = nullptr, *optList_ = nullptr, *optBack_ = nullptr, *optBox_ = nullptr;
    int enemieID_ = -1;
    int useId_ = -1;
    float statusTimer_ = 0, enemyTimer_ = 0, useTimer_ = 0, mapTimer_ = 0, clockTimer_ = 0;
    double useHiddenUntil_ = -1;
    float prevExpierence_ = 0, prevLevel_ = 0;
    QVTPC::HumanoidObject* player_ = nullptr;
    std::uint64_t paramToken_ = 0, stateToken_ = 0, failToken_ = 0, deathToken_ = 0, lifeToken_ = 0;

  public:
    friend class GameUI;
};

// ---- inventory --------------------------------------------------------------------------------

class InventoryScreen {
  public:
    enum class Modes { player = 0, selectedByPlayer = 1 };
    enum class BtnItemModes { inventory = 0, trading = 1 };

    InventoryScreen(GameUI& ui, ui::Widget& panel);
    ~InventoryScreen();

    // Shows the container (the player, or the looted container or body beside it).
    void Open(Modes mode);
    // Builds the grid again from the shown container(s).
    void Reload();
    void Update(float dt);
    void Close();

    // One entry of a grid: the item shown (the last of a stack) and the stack size.
    struct Entry {
        int id = -1;
        int prefubID = -1;
        int count = 1;
        bool equipped = false;
    };
    // Equipped items one by one, then the others stacked by template in order of first
    // appearance.
    static std::vector<Entry> Group(const QVTPC::ContainerObject& container);

    // Presses of an item button: equip or unequip, eat, take (when looting); info; drop.
    void OnMainClick(int id);
    void OnInfoClick(int id);
    void OnDropClick(int id);
    // The info line of an item.
    static std::string InfoText(int id);
    static std::string GetRandomTooltip();

    // The item button's second mode, for the trading screen: one button per offered
    // element under `grid` (an item with its template's background and picture, or goods
    // with their picture and count), pressed through `onClick`, with an info part and no
    // drop part. Equal offers are grouped by AddCount, shown as "x{n}".
    static ui::Widget& InitTrade(ui::Widget& grid, const std::string& name, const QVTPC::TradeElement& element,
                                 std::function<void(ui::Widget&)> onClick);
    static void AddCount(ui::Widget& tradeButton);
    static int AddedCount(const ui::Widget& tradeButton) { return static_cast<int>(tradeButton.value); }
    // The info line of an offer: the goods' name, or the item's full description.
    static std::string TradeInfoText(const QVTPC::TradeElement& element);
    static constexpr int TooltipCount = 35;
    int lootId() const { return lootId_; }

  private:
    void Fill(ui::Widget& grid, QVTPC::ContainerObject& container, bool loot);
    void Subscribe(QVTPC::ContainerObject* c);
    void Unsubscribe();
    void RefreshCounts();
    GameUI& ui_;
    ui::Widget& panel_;
    ui::Widget *grid_ = nullptr, *lootPanel_ = nullptr, *lootGrid_ = nullptr, *lootTitle_ = nullptr;
    ui::Widget *gold_ = nullptr, *arrows_ = nullptr, *bolts_ = nullptr, *clock_ = nullptr, *tooltip_ = nullptr,
               *stats_ = nullptr;
    int lootId_ = -1;
    bool dirty_ = false;
    float countTimer_ = 0;
    struct Sub {
        int container;
        std::uint64_t take, drop;
    };
    std::vector<Sub> subs_;
    std::uint64_t equipToken_ = 0;
};

// A distinct colour per template, so equal pictures of different items still differ.
ui::UiColor ItemColor(int prefubID);
// Dots of the records within `halfSize` metres of `centre` (north up) under `area`.
void FillMap(ui::Widget& area, float halfSize, const engine::Vector3& centre);
