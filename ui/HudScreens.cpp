// The HUD in play, the interaction options and the death screen.
#include <cmath>
#include <sstream>

#include "character/CharacterController.hpp"
#include "combat/ArrowController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/ContainerObject.hpp"
#include "core/records/HumAIKnowelegeBase.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "objects/RPGMath.hpp"
#include "ui/GameUI.hpp"
#include "ui/Screens.hpp"
#include "ui/base/InterfaceAnalytics.hpp"
#include "ui/TraidingUIController.hpp"
#include "ui/base/LocalizeAdapter.hpp"

using baseLogic::Localize;
using baseLogic::sceneLoading::SceneLoader;
using baseLogic::uiScreens::UIScreensManager;
using QVTPC::TPCObjectsManager;
using Sp = QVTPC::enums::SpecifedParams;
using Dp = QVTPC::enums::DependetParams;
using ST = baseLogic::uiScreens::UIScreen::ScreenTypes;
using NT = CenterNotificationController::Types;
using ui::Widget;
using ui::WidgetKind;

namespace {

// Seconds between refreshes of the status and level texts; the bars beside them are set on each
// panel update.
constexpr float kStatusPeriod = 2.123f;

// Turns NaN and infinity into 0 before clamping, because std::clamp would hand a NaN straight
// through to a widget's fill.
float Clamp01(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// Builds one labelled row and returns the bar, not the row, so the caller can drive its fill. The
// label takes the left 90 units and the bar starts at 96. The names nest: "health" gives the path
// healthRow/health.
Widget& BarRow(Widget& parent, const std::string& name, const std::string& key, ui::UiColor color) {
    Widget& row = parent.Add(name + "Row", WidgetKind::Panel).Size(0, 24);
    row.Add("label", WidgetKind::Text).Anchor(0, 0, 0, 1).Offsets(0, 0, -90, 0).Key(key).Font(17);
    Widget& bar = row.Add(name, WidgetKind::Bar).Anchor(0, 0, 1, 1).Offsets(96, 4, 0, 4);
    bar.fillColor = color;
    return bar;
}

// Default stream formatting keeps whole gains short: 25.0 gives "25" and 2.5 gives "2.5", where
// std::to_string would print six decimals.
std::string Number(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Picks a dot colour by record type; alpha 0 means "draw nothing" and FillMap skips it. The order
// matters: death is tested before the humanoid case, so a dead humanoid is grey, not blue. An item
// held by someone (TakedBy of 0 or more) gets no dot.
ui::UiColor DotColor(const QVTPC::BaseTPCGameObject& r) {
    if (auto* life = dynamic_cast<const QVTPC::LifeObject*>(&r)) {
        if (const_cast<QVTPC::LifeObject*>(life)->IsDead()) return {0.4f, 0.4f, 0.4f, 1};
        if (dynamic_cast<const QVTPC::HumanoidObject*>(&r)) return {0.35f, 0.6f, 1, 1};
        return {0.85f, 0.45f, 0.2f, 1};
    }
    if (dynamic_cast<const QVTPC::ContainerObject*>(&r)) return {0.95f, 0.8f, 0.3f, 1};
    if (auto* item = dynamic_cast<const QVTPC::TakebleObject*>(&r)) {
        if (item->TakedBy() >= 0) return {0, 0, 0, 0};
        return {1, 1, 1, 1};
    }
    return {0, 0, 0, 0};
}

}  // namespace

// Dots of the records within `halfSize` metres of the centre, north up.
void FillMap(Widget& area, float halfSize, const engine::Vector3& centre) {
    // The dots are rebuilt from nothing on each call, so anything else placed under this widget is
    // lost.
    area.ClearChildren();
    const float side = 2 * halfSize;
    for (const QVTPC::BaseTPCGameObject* r : TPCObjectsManager::AllObjects()) {
        // Record 0 is the player, who gets no dot here; the mini-map draws its own fixed marker
        // instead.
        if (!r || r->UniqID() == 0) continue;
        const ui::UiColor c = DotColor(*r);
        if (c.a <= 0) continue;
        const auto& p = r->Position();
        const float dx = p.x - centre.x, dz = p.z - centre.z;
        // The range is a square, not a circle, so a record in a corner can be farther away than
        // halfSize and still show.
        if (std::fabs(dx) > halfSize || std::fabs(dz) > halfSize) continue;
        Widget& dot = area.Add("r" + std::to_string(r->UniqID()), WidgetKind::Panel);
        // Maps the offset from the centre to a fraction of the area. With halfSize 40, dx 20 and
        // dz 10, side is 80 and the anchor is (0.75, 0.375); z is subtracted so that north is up.
        // Both anchor corners coincide, and the offsets of -4 widen that point to an 8 by 8 dot.
        dot.Anchor(0.5f + dx / side, 0.5f - dz / side, 0.5f + dx / side, 0.5f - dz / side).Offsets(-4, -4, -4, -4);
        dot.Color(c);
    }
}

// ---- energy gauge ---------------------------------------------------------------------------

UIActionEnergy::UIActionEnergy(Widget& parent, int actionType) : type_(actionType) {
    root_ = &parent.Add("energyGauge", WidgetKind::Panel).Place(1, 1, -214, -20, 120, 120, 1, 1);
    auto ring = [&](const char* name, ui::UiColor c) -> Widget* {
        Widget& w = root_->Add(name, WidgetKind::Image).Stretch();
        w.Icon("ring");
        w.fillColor = c;
        return &w;
    };
    refresh_ = ring("refresh", {0.55f, 0.55f, 0.6f, 0.8f});
    energy_ = ring("energy", {0.95f, 0.8f, 0.25f, 1});
    block_ = ring("block", {0, 0, 0, 1});
    unblock_ = ring("unblock", {1, 1, 1, 1});
    // The gauge uses a quarter of the ring, so 0.25 is a full arc. The two overlays are always
    // full arcs and change by alpha, while energy and refresh change by fill.
    block_->fill = unblock_->fill = 0.25f;
    block_->active = unblock_->active = false;
    root_->active = false;
}

// The pool's handlers capture this, so they must be removed before the gauge goes away.
UIActionEnergy::~UIActionEnergy() {
    Unbind();
}

// Attaches the gauge to the energy pool that covers type_ on the player's controller. It returns
// unbound, with the gauge hidden, when there is no controller or no such pool; Update then tries
// again on the next frame.
void UIActionEnergy::Bind() {
    Unbind();
    auto* c = QVTPC::CharacterController::GetController(TPCObjectsManager::GetAs<QVTPC::LifeObject>(0));
    if (!c) return;
    QVTPC::ActionsEnergy* pool = nullptr;
    try {
        pool = &c->AvalibleActions().GetEnergyData(static_cast<QVTPC::CCSingleActions>(type_));
    } catch (const std::invalid_argument&) {
        return;  // no pool covers the action
    }
    controller_ = c;
    // A non-zero energyToken_ also serves as the "bound" flag that Update tests.
    energyToken_ = pool->OnChanged.Subscribe([this](float f) { OnChanged(f); });
    refreshToken_ = pool->OnRefreshChanged.Subscribe([this](float f) { OnRefreshChanged(f); });
    root_->active = true;
    block_->active = unblock_->active = false;
    flashing_ = false;
    // Set before OnChanged runs below, so that SetUsable compares with this pool's present state
    // and not with what an earlier binding left behind.
    usable_ = pool->CanUse(static_cast<QVTPC::CCSingleActions>(type_));
    OnChanged(pool->Current);
    // A pool without a refresh time reports 0, which avoids a division by zero.
    OnRefreshChanged(pool->RefreshDuration > 0 ? pool->RefreshTimer / pool->RefreshDuration : 0);
}

// Can be called repeatedly or when nothing is bound. If the controller is already gone there is
// nothing to unsubscribe from, and just the tokens and the widgets are reset.
void UIActionEnergy::Unbind() {
    if (QVTPC::CharacterController* c = controller_.get()) {
        try {
            auto& pool = c->AvalibleActions().GetEnergyData(static_cast<QVTPC::CCSingleActions>(type_));
            pool.OnChanged.Unsubscribe(energyToken_);
            pool.OnRefreshChanged.Unsubscribe(refreshToken_);
        } catch (const std::invalid_argument&) {
        }
    }
    controller_ = {};
    energyToken_ = refreshToken_ = 0;
    if (root_) root_->active = false;
    if (block_) block_->active = unblock_->active = false;
}

// Scales the 0..1 value to the quarter arc: 0.6 gives a fill of 0.15. Whether the action is usable
// is asked of the character's actions again, not derived from the fill.
void UIActionEnergy::OnChanged(float f) {
    energy_->fill = Clamp01(f) * 0.25f;
    if (QVTPC::CharacterController* c = controller_.get())
        SetUsable(c->AvalibleActions().CanUse(static_cast<QVTPC::CCSingleActions>(type_)));
}

void UIActionEnergy::OnRefreshChanged(float f) {
    refresh_->fill = Clamp01(f) * 0.25f;
}

// Starts an overlay only when the state really changes, since OnChanged calls this for each energy
// change. Update then animates it: the block arc fades in and stays, while the unblock arc flashes
// up and down once and switches itself off.
void UIActionEnergy::SetUsable(bool usable) {
    if (usable == usable_) return;
    usable_ = usable;
    flashing_ = false;  // a new switch stops a running flash
    if (!usable) {
        block_->active = true;
        block_->alpha = 0;
        unblock_->active = false;
    } else {
        block_->active = false;
        unblock_->active = true;
        unblock_->alpha = 0;
        flashing_ = true;
        flashUp_ = true;
    }
}

void UIActionEnergy::Update(float dt) {
    // The body may have gone (out of view, a new world): bind again when there is one.
    if (energyToken_ && !controller_.get()) {
        energyToken_ = refreshToken_ = 0;
        root_->active = false;
    }
    if (!energyToken_) {
        Bind();
        if (!energyToken_) return;
    }
    // Fades in at 3 per second, so the block arc is fully visible after about a third of a second.
    if (block_->active) block_->alpha = std::min(1.0f, block_->alpha + 3 * dt);
    if (flashing_) {
        float& a = unblock_->alpha;
        if (flashUp_) {
            a += 5 * dt;
            // Clamps at the peak and turns round. At 5 per second each way, the flash lasts about
            // 0.4 s.
            if (a >= 1) a = 1, flashUp_ = false;
        } else {
            a -= 5 * dt;
            if (a <= 0) {
                a = 0;
                flashing_ = false;
                unblock_->active = false;
            }
        }
    }
}

float UIActionEnergy::EnergyFill() const {
    return energy_->fill;
}
float UIActionEnergy::RefreshFill() const {
    return refresh_->fill;
}
float UIActionEnergy::BlockAlpha() const {
    // A hidden arc keeps its last alpha, so the active flag must be checked for the reported value
    // to be 0.
    return block_->active ? block_->alpha : 0;
}
float UIActionEnergy::UnblockAlpha() const {
    return unblock_->active ? unblock_->alpha : 0;
}

// ---- HUD ----------------------------------------------------------------------------------

HudScreens::HudScreens(GameUI& ui, Widget& game, Widget& options, Widget& fail)
    : ui_(ui), game_(game), options_(options), fail_(fail) {
    // ---- player panel
    Widget& panel = game.Add("playerPanel", WidgetKind::Panel).Place(0, 0, 20, 20, 360, 150, 0, 0);
    panel.Color({0, 0, 0, 0.45f}).Layout(ui::LayoutKind::Vertical, 6, 10);
    health_ = &BarRow(panel, "health", "hudHealth", {0.82f, 0.16f, 0.16f, 1});
    energy_ = &BarRow(panel, "energy", "hudEnergy", {0.9f, 0.78f, 0.2f, 1});
    hunger_ = &BarRow(panel, "hunger", "hudHunger", {0.35f, 0.72f, 0.3f, 1});
    status_ = &panel.Add("status", WidgetKind::Text).Size(0, 26);
    status_->Font(18).TextColor({0.9f, 0.9f, 0.8f, 1});
    level_ = &game.Add("level", WidgetKind::Text).Place(0, 0, 20, 176, 360, 26, 0, 0);
    level_->Font(18).TextColor(uistyle::kTitle);

    // ---- target
    enemyPanel_ = &game.Add("enemyPanel", WidgetKind::Panel).Place(0.5f, 0, 0, 24, 420, 64, 0.5f, 0);
    enemyPanel_->Color({0, 0, 0, 0.45f});
    enemyName_ = &enemyPanel_->Add("name", WidgetKind::Text).Anchor(0, 0, 1, 0).Offsets(10, 4, 10, -30);
    enemyName_->Font(20, ui::UiTextAlign::Center);
    enemyHealth_ = &enemyPanel_->Add("health", WidgetKind::Bar).Anchor(0, 1, 1, 1).Offsets(14, -24, 14, 10);
    enemyHealth_->fillColor = {0.82f, 0.16f, 0.16f, 1};
    enemyPanel_->active = false;

    // ---- map and clock
    Widget& mapBox = game.Add("miniMap", WidgetKind::Panel).Place(1, 0, -20, 20, 200, 200, 1, 0);
    mapBox.Color({0.16f, 0.24f, 0.13f, 0.85f});
    mapBox.clip = true;
    miniMap_ = &mapBox.Add("area", WidgetKind::Panel).Stretch();
    // The player's marker sits beside the area and not inside it, because FillMap clears the
    // area's children on each refresh.
    mapBox.Add("player", WidgetKind::Panel).Place(0.5f, 0.5f, 0, 0, 10, 10).Color({1, 0.9f, 0.2f, 1});
    clock_ = &game.Add("clock", WidgetKind::Text).Place(1, 0, -20, 226, 260, 28, 1, 0);
    clock_->Font(18, ui::UiTextAlign::Right);

    // ---- use button over the object in reach, and its fixed twin at the bottom
    useBtn_ = &game.Add("use", WidgetKind::Button).Place(0, 0, 0, 0, 200, 44);
    useBtn_->Font(20, ui::UiTextAlign::Center).Color({0.1f, 0.1f, 0.1f, 0.7f});
    useBtn_->active = false;
    // Both use buttons share one handler, so pressing either hides the pair.
    useBtn_->onClick = [this] { PressUse(); };
    useFixed_ = &game.Add("useFixed", WidgetKind::Button).Place(0.5f, 1, 0, -40, 300, 64, 0.5f, 1);
    useFixed_->Font(22).Color({0.18f, 0.3f, 0.2f, 0.92f});
    useFixed_->fillColor = uistyle::kAccent;
    useFixed_->active = false;
    useFixed_->onClick = [this] { PressUse(); };

    Widget& buttons = game.Add("buttons", WidgetKind::Panel).Place(1, 1, -20, -20, 180, 128, 1, 1);
    buttons.Layout(ui::LayoutKind::Vertical, 8, 0);
    uistyle::Button(buttons, "inventory", "uiInventory", [this] {
        ui_.inventory().Open(InventoryScreen::Modes::player);
        UIScreensManager::ShowScreen(ST::inventory);
    });
    uistyle::Button(buttons, "pause", "uiPause", [] { UIScreensManager::ShowScreen(ST::pauseGame); });
    gauge_ = std::make_unique<UIActionEnergy>(game, static_cast<int>(QVTPC::CCSingleActions::AttackToBlock));
    ammo_ = &game.Add("ammo", WidgetKind::Text).Place(1, 1, -214, -146, 120, 32, 1, 1);
    ammo_->Font(24, ui::UiTextAlign::Center);
    ammo_->active = false;
    // The count is kept in the preferences: once it reaches 4, the frame rate is not measured
    // again in later runs.
    hintDone_ = engine::PlayerPrefs::GetInt(kQualityHintKey, 0) > 3;

    // The story message of the first quest, once saving is possible (the scene has settled).
    questToken_ = QVTPC::HumAIKnowelegeBase::OnQuestActivate.Subscribe([this](int quest) {
        if (quest != 0) return;
        // The tutorial's player is no part of the story.
        if (QVTPC::RootInitializer* root = QVTPC::RootInitializer::Inst(); root && root->TutorialMode) return;
        pendingMessage_ = 0;
    });

    // ---- interaction options
    options.Color({0, 0, 0, 0.35f});
    Widget& box = options.Add("box", WidgetKind::Panel).Place(0.5f, 0.5f, 0, 40, 560, 460);
    box.Color(uistyle::kPanel);
    optTitle_ = &box.Add("title", WidgetKind::Text).Anchor(0, 0, 1, 0).Offsets(10, 12, 10, -64);
    optTitle_->Font(32, ui::UiTextAlign::Center).TextColor(uistyle::kTitle);
    optList_ = &box.Add("options", WidgetKind::ScrollView).Anchor(0, 0, 1, 1).Offsets(30, 80, 30, 96);
    optList_->Layout(ui::LayoutKind::Vertical, 10, 4);
    optBox_ = &box;
    // A sibling of the options box, so that RefreshOptions can show one and hide the other.
    Widget& trading = options.Add("trading", WidgetKind::Panel).Place(0.5f, 0.5f, 0, 0, 1256, 700);
    trading.active = false;
    trade_ = std::make_unique<TraidingUIController>(trading);
    optBack_ = &box.Add("back", WidgetKind::Button).Place(0.5f, 1, 0, -48, 260, 56);
    optBack_->Key("uiBack").Font(24, ui::UiTextAlign::Center).Color(uistyle::kButton);
    // Asks for the interaction to stop and switches no screen itself; this class refreshes the
    // screen from the interaction state handler set in BindWorld.
    optBack_->onClick = [] { PlayerLinks::Character().StopUseObject(); };

    // ---- death
    fail.Color({0.22f, 0.02f, 0.02f, 0.78f});
    fail.Add("title", WidgetKind::Text)
        .Place(0.5f, 0.35f, 0, 0, 900, 110)
        .Key("uiYouDied")
        .Font(88, ui::UiTextAlign::Center)
        .TextColor({0.95f, 0.3f, 0.25f, 1});
    Widget& fcol = fail.Add("buttons", WidgetKind::Panel).Place(0.5f, 0.62f, 0, 0, 420, 130);
    fcol.Layout(ui::LayoutKind::Vertical, 10, 0);
    uistyle::Button(fcol, "loadLast", "uiLoadLast", [this] {
        // A negative slot means there is no save to load: the player is told so and the death
        // screen stays.
        const int last = QVTPC::RootInitializer::GetLastSavedSlot();
        if (last < 0) {
            CenterNotificationController::Show(Localize("uiSlotEmpty"), NT::basic, false);
            return;
        }
        ui_.menus().StartFromSlot(last);
    });
    uistyle::Button(fcol, "toMenu", "uiExit", [] { SceneLoader::LoadScene(GameUI::kMenuScene, GameUI::kLoadDelay); });
}

HudScreens::~HudScreens() {
    UnbindWorld();
    QVTPC::HumAIKnowelegeBase::OnQuestActivate.Unsubscribe(questToken_);
}

// Attaches the HUD to the record with id 0. Old subscriptions are dropped first, so calling it
// again does not double the handlers. The death and resurrection handlers are set even when there
// is no humanoid player yet; the rest needs the record.
void HudScreens::BindWorld() {
    UnbindWorld();
    player_ = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    // The event is global and fires for other creatures too, hence the id test. A running comix
    // screen is not replaced by the death screen.
    deathToken_ = QVTPC::LifeObject::GlobalOnDeath.Subscribe([this](QVTPC::LifeObject& life) {
        if (life.UniqID() == 0 && UIScreensManager::CurrentType() != ST::comix)
            UIScreensManager::ShowScreen(ST::failGame);
    });
    lifeToken_ = QVTPC::LifeObject::GlobalOnResurrection.Subscribe([](QVTPC::LifeObject& life) {
        if (life.UniqID() == 0 && UIScreensManager::CurrentType() != ST::comix)
            UIScreensManager::ShowScreen(ST::gameController);
    });
    if (!player_) return;
    // Taken as the starting point, so experience the player already has is not announced as a gain
    // after a load.
    prevExpierence_ = player_->GetParametr(Sp::expirence);
    prevLevel_ = player_->GetParametr(Dp::level);
    paramToken_ = player_->OnParamChanged.Subscribe([this](Sp) { OnPlayerParamChanged(); });
    equipToken_ = player_->OnEquipChanged.Subscribe([this](QVTPC::enums::EquipTypes, int) { UpdateAmmo(); });
    UpdateAmmo();
    // An open options screen is rebuilt first, then the interface picks the fitting screen. On
    // other screens, such as the inventory or pause, a change of state must not pull the player
    // away.
    stateToken_ = player_->OnInteractionStateChanged.Subscribe([this] {
        if (UIScreensManager::CurrentType() == ST::interactionOptions) RefreshOptions();
        const ST t = UIScreensManager::CurrentType();
        if (t == ST::gameController || t == ST::interactionOptions) ui_.RefreshInteraction();
    });
    failToken_ = player_->OnInteractionFailure.Subscribe([](int, QVTPC::enums::FailureTypes f, int count) {
        // The failure's enum name doubles as the localization key; a count of 0 is left out of the
        // text.
        std::string text = Localize(QVTPC::EnumName(f));
        if (count != 0) text += " " + std::to_string(count);
        CenterNotificationController::Show(text, NT::basic, false);
    });
    statusTimer_ = 0;
    enemyTimer_ = 0;
    // SetEnemieId ignores an unchanged id. Passing -2 first makes the -1 call take effect even if
    // the id was already -1, so a target panel left from the old world is hidden.
    SetEnemieId(-2);
    SetEnemieId(-1);
}

// Undoes BindWorld and clears what the HUD holds about the world: the trade, the gauge, the use
// target and the ammo text. The tokens are zeroed, so a second call finds nothing to remove.
void HudScreens::UnbindWorld() {
    if (deathToken_) QVTPC::LifeObject::GlobalOnDeath.Unsubscribe(deathToken_);
    if (lifeToken_) QVTPC::LifeObject::GlobalOnResurrection.Unsubscribe(lifeToken_);
    deathToken_ = lifeToken_ = 0;
    // The record may be gone with its world: only a live player is unsubscribed from.
    if (player_ && TPCObjectsManager::Get(0) == player_) {
        player_->OnParamChanged.Unsubscribe(paramToken_);
        player_->OnInteractionStateChanged.Unsubscribe(stateToken_);
        player_->OnInteractionFailure.Unsubscribe(failToken_);
        player_->OnEquipChanged.Unsubscribe(equipToken_);
    }
    paramToken_ = stateToken_ = failToken_ = equipToken_ = 0;
    if (ammo_) ammo_->active = false;
    player_ = nullptr;
    if (trade_) trade_->OnDisable();
    if (gauge_) gauge_->Unbind();
    useId_ = -1;
    if (useBtn_) useBtn_->active = false;
    if (useFixed_) useFixed_->active = false;
}

// Runs both from the parameter event and once per frame from Update. The stored values move on at
// the end, so each gain is announced once: from 100 to 125 shows "+25", and the next call sees no
// difference. A loss is stored silently, and a level gain is announced only together with an
// experience gain.
void HudScreens::OnPlayerParamChanged() {
    if (!player_) return;
    const float exp = player_->GetParametr(Sp::expirence);
    const float level = player_->GetParametr(Dp::level);
    if (exp > prevExpierence_) {
        CenterNotificationController::Show("+" + Number(exp - prevExpierence_), NT::basic, false);
        if (level > prevLevel_) CenterNotificationController::Show(Localize("Level Up"), NT::levelUp, false);
    }
    prevExpierence_ = exp;
    prevLevel_ = level;
}

// Sets the target and its name when the id changes; a negative id hides the panel. The health bar
// is filled separately in UpdatePlayerPanel.
void HudScreens::SetEnemieId(int id) {
    if (id == enemieID_) return;
    enemieID_ = id;
    enemyPanel_->active = id >= 0;
    if (id < 0) return;
    auto* life = TPCObjectsManager::GetAs<QVTPC::LifeObject>(id);
    if (!life) return;
    enemyName_->text = Localize(life->GetName());
}

void HudScreens::UpdatePlayerPanel(float dt) {
    QVTPC::HumanoidObject* p = player_;
    // Comparing with record 0 makes sure that player_ still belongs to the current world before it
    // is read.
    if (!p || TPCObjectsManager::Get(0) != p) return;
    const float maxHealth = p->GetParametr(Dp::maxHealth), maxEnergy = p->GetParametr(Dp::maxEnergy);
    const float health = p->GetParametr(Sp::currentHealth), energy = p->GetParametr(Sp::energy),
                hunger = p->GetParametr(Sp::hunger);
    health_->fill = Clamp01(maxHealth > 0 ? health / maxHealth : 0);
    energy_->fill = Clamp01(maxEnergy > 0 ? energy / maxEnergy : 0);
    // Hunger runs downwards: -10 or less fills the bar, -4 gives 0.4, and 0 or more leaves it
    // empty.
    hunger_->fill = Clamp01(hunger / -10.0f);
    // Rounding up keeps a living player with 0.3 health from reading 0.
    health_->text = std::to_string(static_cast<int>(std::ceil(health))) + " / " + std::to_string(static_cast<int>(maxHealth));
    statusTimer_ -= dt;
    if (statusTimer_ <= 0) {
        statusTimer_ += kStatusPeriod;
        // Adding the period carries over the remainder of a normal frame. After a long one this is
        // not enough: 0.1 left and a dt of 5 gives -2.777, so the timer starts afresh instead of
        // firing on several frames in a row.
        if (statusTimer_ <= 0) statusTimer_ = kStatusPeriod;
        // One status is shown, the first that applies. With energy at 20 of 100 and health at 10
        // of 100, the text is sttNeedSleep, not sttHealthLow.
        const char* key = hunger > 0                           ? "sttHungry"
                          : energy < 0.25f * maxEnergy         ? "sttNeedSleep"
                          : maxHealth > 0 && health / maxHealth < 0.3f ? "sttHealthLow"
                                                                : "sttAllWell";
        status_->Key(key);
        level_->text = Localize("hudLevel") + " " + std::to_string(static_cast<int>(p->GetParametr(Dp::level))) +
                       "   " + Localize("hudExperience") + " " +
                       std::to_string(static_cast<int>(p->GetParametr(Sp::expirence))) + " / " +
                       std::to_string(static_cast<int>(
                           QVTPC::RPGMath::GetExpirence(static_cast<int>(p->GetParametr(Dp::level)) + 1)));
    }
    enemyTimer_ -= dt;
    if (enemyTimer_ <= 0) {
        enemyTimer_ = 0.5f;
        const int selected = PlayerLinks::Character().SelectedObjID();
        // A target counts only while the player is in a fight and the selected record is a
        // LifeObject; otherwise -1 hides the panel within half a second.
        SetEnemieId(selected >= 0 && p->CurrentFightState() != QVTPC::enums::FightingStates::none &&
                            TPCObjectsManager::GetAs<QVTPC::LifeObject>(selected)
                        ? selected
                        : -1);
    }
    if (enemieID_ >= 0)
        if (auto* e = TPCObjectsManager::GetAs<QVTPC::LifeObject>(enemieID_)) {
            const float m = e->GetParametr(Dp::maxHealth);
            enemyHealth_->fill = Clamp01(m > 0 ? e->GetParametr(Sp::currentHealth) / m : 0);
        }
}

// Decides about ten times a second which object the use buttons offer. There is none while the
// player is dead, fighting or already interacting, or during the pause after a press.
void HudScreens::UpdateUseButton(float dt) {
    useTimer_ -= dt;
    if (useTimer_ > 0) return;
    useTimer_ = 0.1f;
    QVTPC::HumanoidObject* p = player_;
    int id = -1;
    if (p && TPCObjectsManager::Get(0) == p && !p->IsDead() &&
        p->CurrentFightState() == QVTPC::enums::FightingStates::none && p->CurrentInterObject() < 0)
        id = PlayerLinks::Character().SelectedObjID();
    if (baseLogic::UnscaledClock::Now() < useHiddenUntil_) id = -1;
    useId_ = id;
    auto* r = id >= 0 ? TPCObjectsManager::Get(id) : nullptr;
    if (!r) {
        useId_ = -1;
        useBtn_->active = useFixed_->active = false;
        return;
    }
    const std::string name = Localize(r->GetName());
    useFixed_->text = Localize("uiUse") + ": " + name;
    useFixed_->icon = r->GetIcon();
    useFixed_->fillColor = ItemColor(r->PrefubId());
    useFixed_->active = true;
    useBtn_->text = name;
    std::optional<ui::Vec2> at;
    if (ui_.worldToScreen) {
        engine::Vector3 pos = r->Position();
        // Aims at the top of a living creature by adding its height; a dead one or an object keeps
        // its own position.
        if (auto* life = dynamic_cast<QVTPC::LifeObject*>(r); life && !life->IsDead())
            pos.y += life->GetParametr(Sp::height);
        at = ui_.worldToScreen(pos);
    }
    // Without a camera, or with the point out of view, the floating button is hidden and the fixed
    // one still offers the object.
    useBtn_->active = at.has_value();
    if (at) {
        const float s = ui_.canvas().scale();
        // The projected point is divided by the canvas scale to get canvas units, then raised by
        // 30. At scale 2, the point (800, 600) becomes (400, 270).
        useBtn_->Place(0, 0, at->x / s, at->y / s - 30, 220, 44);
    }
}

void HudScreens::PressUse() {
    // Pressed, the button stays hidden for 2 s.
    useHiddenUntil_ = baseLogic::UnscaledClock::Now() + 2.0;
    // Hides both at once instead of waiting for the next check in UpdateUseButton, which then
    // keeps them hidden until the time set above.
    useBtn_->active = useFixed_->active = false;
    // A refusal has been told to the player by the use itself.
    PlayerLinks::Character().UseSelected();
}

// Covers 80 by 80 metres around the player, which is 2.5 canvas units per metre on the 200-unit
// map.
void HudScreens::UpdateMiniMap() {
    if (auto* p = TPCObjectsManager::Get(0)) FillMap(*miniMap_, 40, p->Position());
}

void HudScreens::Update(float dt) {
    if (!player_ || TPCObjectsManager::Get(0) != player_) {
        // Binding is tried on each frame until record 0 is a humanoid, so the HUD picks up a
        // player that appears after the world does.
        if (TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0)) BindWorld();
        if (!player_) return;
    }
    // Experience is watched each frame: a gain that brings no new level raises no
    // parameter event of its own.
    OnPlayerParamChanged();
    gauge_->Update(dt);
    // The trade closes as soon as the player's interaction is no longer a trade or has moved to
    // another partner, whichever screen is shown.
    if (trade_->Enabled() && (player_->CurrentInterInteractionHum() != QVTPC::enums::InteractionType::tradeContainer ||
                              player_->CurrentInterObject() != trade_->Partner()))
        trade_->OnDisable();
    trade_->Update();
    ammoTimer_ -= dt;
    // UpdateAmmo sets the timer again itself, so a change of equipment also restarts the interval.
    if (ammoTimer_ <= 0) UpdateAmmo();
    UpdateQualityHint(dt);
    // The story message waits in 2-s steps until saving is possible.
    if (pendingMessage_ >= 0) {
        messageWait_ -= dt;
        if (messageWait_ <= 0) {
            messageWait_ = 2;
            if (QVTPC::RootInitializer::IsSaveAvailable()) {
                baseLogic::InterfaceAnalytics::OnSinglePerUserEvent("BigMessageShowed_" +
                                                                    std::to_string(pendingMessage_));
                if (const auto* m = QVTPC::GameDataBase::GetMessage(pendingMessage_)) {
                    const SystemBigMessage::Data data{m->Header, m->Message, m->Sprite};
                    SystemBigMessage::Show(&data);
                }
                // Cleared even when the database has no such message, so a missing entry is not
                // looked up again every 2 s.
                pendingMessage_ = -1;
            }
        }
    }
    // The work above goes on under other screens; the panel, use buttons, map and clock update,
    // and their timers run, only while the game screen is active.
    if (game_.active) {
        UpdatePlayerPanel(dt);
        UpdateUseButton(dt);
        mapTimer_ -= dt;
        if (mapTimer_ <= 0) {
            mapTimer_ = 0.5f;
            UpdateMiniMap();
        }
        clockTimer_ -= dt;
        if (clockTimer_ <= 0) {
            clockTimer_ = 1;
            clock_->text = QVTPC::GameGlobalTimer::CurrentData().ToString();
        }
    }
}

// An empty text hides the counter. The text turns red when either arrows or bolts are short.
void HudScreens::UpdateAmmo() {
    ammoTimer_ = QVTPC::ArrowsCountShower::RefreshInterval;
    const QVTPC::ArrowsCountShower shower = QVTPC::ArrowsCountShower::For(player_);
    ammo_->active = !shower._text.empty();
    ammo_->text = shower._text;
    const bool out = shower.ArrowsDificit || shower.BoltsDificit;
    ammo_->TextColor(out ? ui::UiColor{0.95f, 0.25f, 0.2f, 1} : ui::UiColor{1, 1, 1, 1});
}

// Measures the average frame rate over windows of about 15 s of uninterrupted play and suggests
// lower quality once if it is poor. Another screen or a single frame longer than 3 s discards the
// window, so menus and loading do not spoil the average.
void HudScreens::UpdateQualityHint(float dt) {
    if (hintDone_) return;
    if (UIScreensManager::CurrentType() != ST::gameController || dt > 3) {
        hintCounter_ = 0;
        return;
    }
    const double now = baseLogic::UnscaledClock::Now();
    // A counter of 0 means that no window is open; this frame opens one.
    if (hintCounter_ == 0) {
        hintStart_ = now;
        hintCounter_ = 1;
        return;
    }
    if (now - hintStart_ <= 15) {
        ++hintCounter_;
        return;
    }
    // For example, 151 frames in 15.1 s make 10 per second, which is low enough for the hint.
    const double fps = hintCounter_ / (now - hintStart_);
    hintCounter_ = 0;
    if (fps > 15) return;  // a new window begins
    // The result is counted even at quality 0, where the message is left out.
    engine::PlayerPrefs::SetInt(kQualityHintKey, engine::PlayerPrefs::GetInt(kQualityHintKey, 0) + 1);
    if (QualitySettingsController::CurrentQuality() > 0)
        CenterNotificationController::Show(Localize(kQualityHintKey), NT::tutorial, false);
    hintDone_ = true;
}

// Rebuilds the options screen for the object the player is interacting with; with no such object,
// the old contents stay as they are. It runs again on changes of the interaction state, so it has
// to give the right result from any earlier state.
void HudScreens::RefreshOptions() {
    QVTPC::HumanoidObject* p = player_;
    if (!p || p->CurrentInterObject() < 0) return;
    auto* obj = TPCObjectsManager::Get(p->CurrentInterObject());
    const bool trading = p->CurrentInterInteractionHum() == QVTPC::enums::InteractionType::tradeContainer;
    auto* hum = dynamic_cast<QVTPC::HumanoidObject*>(obj);
    // During a dialog with a humanoid there is no back button: the player has to choose one of the
    // options.
    optBack_->active = !(hum && hum->CurrentDialog() && !trading);
    // While trading the trade panel stands in for the list of options.
    Widget& tradePanel = *trade_->Panel();
    optBox_->active = !trading;
    tradePanel.active = trading;
    // The trade is switched on only if it is off or has another partner, so a refresh in the
    // middle of a trade does not restart it.
    if (!trading && trade_->Enabled())
        trade_->OnDisable();
    else if (trading && (!trade_->Enabled() || trade_->Partner() != p->CurrentInterObject()))
        trade_->OnEnable();
    optTitle_->text = obj ? Localize(obj->GetName()) : std::string();
    optList_->ClearChildren();
    int i = 0;
    for (const auto& entry : p->AvalibleInterAction()) {
        const QVTPC::enums::InteractionType type = entry.Type();
        // The handler keeps a copy of the type and looks the player up at the click, so it depends
        // neither on the list entry nor on a record pointer that may be gone by then.
        Widget& b = uistyle::Button(*optList_, "option" + std::to_string(i++), "", [type] {
            if (auto* pl = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0)) pl->StartActionOnActiveObject(type);
        });
        // The button is made with an empty label, and the entry's description then serves as its
        // text key.
        b.Key(entry.Description());
    }
}
