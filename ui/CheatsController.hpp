// The developer console: a panel of buttons for trying the game out. It gives the player
// items, food, gold and ammunition, raises strength, dexterity and experience, switches
// invulnerability, moves the hero to the named places of the world, activates and
// completes quests and plays any story comic. Its pages are built from one button
// template and rebuilt from scratch whenever another page is opened. It lives in every
// world scene, over the game's screens; the window opens it with a key and the command
// channel drives it with `console TEXT`.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/RecordEnums.hpp"
#include "engine/math/Vector3.hpp"
#include "ui/base/Widget.hpp"

class GameUI;

// The console's own operations on the player. Each answers what it did as JSON; while
// the player does not exist (or cannot take the change) it does nothing and answers
// {"error": why}.
class CheatsActions {
  public:
    using json = nlohmann::json;

    // For every template identity the database holds, a new record is made at the
    // player's position and taken into the player's inventory; identities without a
    // template are skipped: {"added": [ids], "skipped": [template ids]}.
    static json AddItems(const std::vector<int>& prefubIds);
    // One record of every food template.
    static json AddFood();
    // `count` goods of a kind into the player's purse: {"golds": total}.
    static json AddCollect(QVTPC::enums::CollectebleTypes type, int count);
    // `count` added to one of the player's stored parameters: {"strength": value}.
    static json AddSpecificParam(QVTPC::enums::SpecifedParams type, int count);
    // Flips the player's invulnerability: {"GodMode": now}.
    static json SwitchGodMode();
    // Puts the player's body (or its record while it has none) at the point at rest, at
    // once, without a physics step. A point where nobody can stand (outside this world,
    // under its ground, inside a wall) puts the player on the ground nearest to it
    // instead: {"pos": [...], "exact": false, "asked": [...], "reason": why}.
    static json Teleport(const engine::Vector3& position);
    // Quests of the player's journal by index in the quest table.
    static json ActivateQuest(int quest);
    static json CompleteQuest(int quest);

    // The item sets of the items page.
    static const std::vector<int>& SimpleSet();
    static const std::vector<int>& MaxSet();
    static std::vector<int> AllNoTradeble();

    struct Place {
        const char* caption;
        engine::Vector3 position;
    };
    static const std::vector<Place>& Places();
};

class CheatsController {
  public:
    using json = nlohmann::json;
    enum class CheatsTypes : int {
        none = 0,
        mainMnu = 1,
        items = 2,
        quests = 3,
        parameters = 4,
        teleportation = 5,
        comics = 6,
    };
    static std::string_view TypeName(CheatsTypes type);
    // A page by name or number; false for anything else.
    static bool ParseType(std::string_view text, CheatsTypes& out);

    // Plays a story comic and calls `onEnd` once it has been read through; false when
    // the comic cannot be shown. Installed by the comics layer; unset, the comics page
    // refuses with a reason.
    using ComixPlayer = std::function<bool(int comixIndex, std::function<void()> onEnd)>;
    static inline ComixPlayer comixPlayer;

    // Builds the console's root under `parent` (hidden until a world scene runs).
    CheatsController(GameUI& ui, ui::Widget& parent);
    ~CheatsController();
    CheatsController(const CheatsController&) = delete;
    CheatsController& operator=(const CheatsController&) = delete;
    static CheatsController* Inst() { return inst_; }

    // Open / close the panel; shown again, it is on the main page.
    void OnToggle();
    // On the main page it closes the console, elsewhere it goes back to the main page.
    void OnBack();
    // Rebuilds only when the page changes. A page outside the enumeration throws
    // std::out_of_range.
    void SwitchPanel(CheatsTypes type);
    void RebuildButtons();
    ui::Widget& AddBtn(const std::string& name, std::function<json()> onClick);
    void ClearBtns();

    bool IsOpen() const;
    CheatsTypes CurrentPage() const { return currentCheatType; }
    // Captions of the buttons shown now, in order.
    std::vector<std::string> Captions() const;
    // Presses the shown button of that caption as the pointer would; empty when there
    // is none. Its answer (what the button did) comes back in `result`.
    bool Press(const std::string& caption, json& result);
    // {"open", "page", "buttons"}.
    json State() const;
    const json& LastResult() const { return lastResult_; }

    // Shown exactly while the console is enabled and a world runs.
    void Update();
    ui::Widget& root() { return *Cheats; }
    ui::Widget& content() { return *Content; }

  private:
    void PlayComix();

    static inline CheatsController* inst_ = nullptr;
    GameUI& ui_;
    ui::Widget* Cheats = nullptr;   // the console's root
    ui::Widget* Content = nullptr;  // the panel opened and closed
    ui::Widget* BtnPrefub = nullptr;  // the button template, hidden
    ui::Widget* list_ = nullptr;      // the button list the copies go into
    ui::Widget* title_ = nullptr;
    ui::Widget* openBtn_ = nullptr;
    CheatsTypes currentCheatType = CheatsTypes::none;
    json lastResult_;
    int buttonCount_ = 0;
};

// Whether the console's root is shown; kept for the whole run and true from the start,
// since the console is always available.
class CheatsEnebler {
  public:
    static inline bool enabled = true;
    static void SetActive(bool on);
};
