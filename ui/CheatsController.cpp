// The developer console's pages, buttons and operations.
#include "ui/CheatsController.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "character/CharacterController.hpp"
#include "character/VirtualInput.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "ui/GameUI.hpp"
#include "ui/Notifications.hpp"
#include "ui/base/SceneLoader.hpp"

using QVTPC::HumanoidObject;
using QVTPC::TPCObjectsManager;
using ui::Widget;
using ui::WidgetKind;
using json = nlohmann::json;
using CT = CheatsController::CheatsTypes;

namespace {

// The player is the humanoid registered under id 0, the same id that StartUse(0) and
// ObjectsHandlers::Get(0) use further down. It is looked up again for each operation and may be
// null, so the operations test it and answer NoPlayer() before touching the record.
HumanoidObject* Player() {
    return TPCObjectsManager::GetAs<HumanoidObject>(0);
}

// Refusals share this shape, a string under "error", because Summary looks for that key first and
// reads it as a string.
json NoPlayer() {
    return {{"error", "there is no player"}};
}

// The quest of the table by number, or the error answer for a quest that is not there
// or already completed.
const QVTPC::GameDataBase::QuestData* QuestToChange(int quest, json& error) {
    // The caller must already know that a player exists, since Player() is dereferenced below
    // without a test; ActivateQuest and CompleteQuest both check it before they call.
    const auto* quests = QVTPC::GameDataBase::Questes();
    // Quest numbers are indexes from zero: with five quests in the table 0 to 4 pass, while -1 and
    // 5 are refused. The sign is tested before the cast to an unsigned index, where -1 would turn
    // into a huge number.
    if (!quests || quest < 0 || quest >= static_cast<int>(quests->size())) {
        error = {{"error", "no quest " + std::to_string(quest)}};
        return nullptr;
    }
    const auto& q = (*quests)[static_cast<std::size_t>(quest)];
    if (Player()->HumAiKnowelegeBase().IsQuestCompleted(quest)) {
        error = {{"error", "quest " + q.name + " is completed already"}};
        return nullptr;
    }
    // The result points into the quest table itself, so the caller only borrows it. A null result
    // means that `error` has been filled in.
    return &q;
}

// Works in double, because a float such as 20.22f widened as it is would print with a long tail of
// digits in the JSON. Here 20.22f becomes about 20220, is rounded to a whole number and comes back
// as 20.22.
double Round3(float v) {
    return std::round(static_cast<double>(v) * 1000.0) / 1000.0;
}
json Triple(const engine::Vector3& v) {
    return json::array({Round3(v.x), Round3(v.y), Round3(v.z)});
}

QVTPC::CharacterController* PlayerBody(HumanoidObject& p) {
    return QVTPC::CharacterController::GetController(&p);
}

// The body's position is preferred to the record's; the record answers only while the player has
// no controller.
engine::Vector3 PlayerPosition(HumanoidObject& p) {
    if (auto* cc = PlayerBody(p)) return cc->Position();
    return p.Position();
}

// The ground nearest to a point where nobody can stand: the point pulled inside the
// terrain that holds it (2 m from its edge), on its surface; then rings of 1 m steps
// around that spot until one leaves room for the body. Empty when the world has no
// terrain or no room anywhere near.
std::optional<engine::Vector3> NearestGround(const engine::Vector3& asked) {
    engine::PhysicsWorld* world = engine::Physics::world();
    if (!world) return std::nullopt;
    const engine::HeightFieldCollider* best = nullptr;
    float bestDist = 0;
    engine::Vector3 bestSpot;
    world->ForEachStaticCollider([&](engine::Collider& c) {
        auto* field = dynamic_cast<engine::HeightFieldCollider*>(&c);
        // Only enabled height fields on layer 0 count. With fewer than two columns or rows the
        // extent computed below would be zero or less, so there would be no surface to stand on.
        if (!field || !field->enabled() || field->node()->layer() != 0 || field->columns() < 2 || field->rows() < 2)
            return;
        // The node's position is taken as the corner with the lowest x and z, and the field
        // stretches from it by spacing times the number of cells, which is one less than the
        // number of columns or rows.
        const engine::Vector3 o = field->node()->position();
        const float w = field->spacingX() * static_cast<float>(field->columns() - 1);
        const float d = field->spacingZ() * static_cast<float>(field->rows() - 1);
        // Half the extent caps the margin so that std::clamp never gets a lower bound above its
        // upper one. A field 3 m wide gets a margin of 1.5 m, and both bounds meet in its middle.
        const float m = std::min({2.0f, w / 2, d / 2});
        const engine::Vector3 spot(std::clamp(asked.x, o.x + m, o.x + w - m), 0, std::clamp(asked.z, o.z + m, o.z + d - m));
        // Distance is measured on the ground plane alone; the asked height plays no part. For a
        // field from x 0 to 100, an asked x of 130 is pulled to 98 and lies 32 m away. On a tie
        // the field met first stays, as the comparison is strict.
        const float dist = std::hypot(spot.x - asked.x, spot.z - asked.z);
        if (!best || dist < bestDist) best = field, bestDist = dist, bestSpot = spot;
    });
    if (!best) return std::nullopt;
    // Ring 0 is the spot itself; ring r has 8r points on a circle of r metres, which keeps
    // neighbours about 0.8 m apart on every ring. With 12 rings at most 625 points are tried, so
    // the search ends even where there is no room.
    for (int ring = 0; ring <= 12; ++ring) {
        const int steps = ring == 0 ? 1 : ring * 8;
        for (int i = 0; i < steps; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(steps);
            engine::Vector3 p(bestSpot.x + std::cos(a) * static_cast<float>(ring), 0,
                              bestSpot.z + std::sin(a) * static_cast<float>(ring));
            float h = 0;
            // A ring may reach past the edge of the terrain, where there is no height to sample;
            // such points are passed over and the search goes on.
            if (!best->SampleHeight(p.x, p.z, h)) continue;
            // The feet are set 5 cm above the sampled surface before the standing test, and the
            // same raised point is the one returned.
            p.y = h + 0.05f;
            if (QVTPC::CharacterController::WhyCannotStandAt(p).empty()) return p;
        }
    }
    return std::nullopt;
}

// The caption comes from the last part of the comic's resource path, or from the "name" string of
// its data when it has no resource. A missing comic, a path ending in a slash or a nameless tree
// falls back to the number, as in "Comix 3".
std::string ComixCaption(int index) {
    const auto* ref = QVTPC::GameDataBase::GetComix(index);
    std::string name;
    if (ref && !ref->resource().empty()) {
        name = ref->resource();
        if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    } else if (ref) {
        if (const json* tree = ref->Get(); tree && tree->is_object() && tree->contains("name") &&
                                           (*tree)["name"].is_string())
            name = (*tree)["name"].get<std::string>();
    }
    return name.empty() ? "Comix " + std::to_string(index) : name;
}

// A short line of what a press did, for the centre notification.
std::string Summary(const std::string& caption, const json& r) {
    // An error wins over the other keys, since a failed AddItems carries "skipped" beside it. Of
    // the successful answers only added items and an inexact teleport get words of their own; the
    // rest show the bare caption.
    if (r.contains("error")) return caption + ": " + r["error"].get<std::string>();
    if (r.contains("added")) return caption + ": " + std::to_string(r["added"].size()) + " items";
    if (r.contains("exact") && !r["exact"].get<bool>()) return caption + ": the place is not in this world";
    return caption;
}

}  // namespace

// ---- CheatsActions ------------------------------------------------------------------------

const std::vector<int>& CheatsActions::SimpleSet() {
    // Template ids, not record ids. The function-local static is built on first use and lives to
    // the end of the program, so the returned reference stays valid.
    static const std::vector<int> set{2000, 2003, 2035, 2023, 2029, 2020};
    return set;
}

const std::vector<int>& CheatsActions::MaxSet() {
    static const std::vector<int> set{2037, 2004, 2034, 2027, 2022, 2017};
    return set;
}

// The range is closed at both ends and gives 50 ids. It need not match the database exactly,
// because AddItems skips an id that has no template.
std::vector<int> CheatsActions::AllNoTradeble() {
    std::vector<int> out;
    for (int id = 7000; id <= 7049; ++id) out.push_back(id);
    return out;
}

// The captions double as the names that Press matches on the teleport page, so two places with one
// caption would leave the second out of its reach.
const std::vector<CheatsActions::Place>& CheatsActions::Places() {
    static const std::vector<Place> places{
        {"To Farm", {0, 0, 0}},          {"To City", {60, 16, -124}},       {"To Diriz", {-168, 0, -30}},
        {"To Monastir", {-70, 20.22f, -278}}, {"To Hell", {-44, -36.059f, -127}}, {"To Tower", {191, 41, -176}},
        {"To Rock", {-85, 62, -171}},
    };
    return places;
}

json CheatsActions::AddItems(const std::vector<int>& prefubIds) {
    HumanoidObject* player = Player();
    if (!player) return NoPlayer();
    if (player->IsDead()) return {{"error", "the player is dead"}};
    // Read once before the loop, so the whole batch is created at one point.
    const engine::Vector3 at = PlayerPosition(*player);
    json added = json::array(), skipped = json::array();
    for (int templ : prefubIds) {
        // An id without a template leaves `made` null, and the cast then gives null too, so
        // unknown ids and templates of other kinds end in the same skip branch below.
        const auto* data = QVTPC::GameDataBase::Get(templ);
        QVTPC::BaseTPCGameObject* made = data ? data->GenerateNew(at, engine::Quaternion::identity()) : nullptr;
        auto* item = dynamic_cast<QVTPC::TakebleObject*>(made);
        if (!item) {
            // A template that makes no item must not leave a record lying about.
            if (made) TPCObjectsManager::Remove(made->UniqID());
            skipped.push_back(templ);
            continue;
        }
        // The id is copied before StartUse, because using a goods pile removes its record from the
        // registry; after that call only the id is used, not `item`.
        const int id = item->UniqID();
        item->StartUse(0);
        // A goods pile goes into the purse and leaves the registry; anything else must now
        // be carried.
        if (TPCObjectsManager::Get(id) && !player->Contain(id)) {
            TPCObjectsManager::Remove(id);
            skipped.push_back(templ);
            continue;
        }
        // The list holds the ids of the new records, not of the templates, so asking for template
        // 2000 answers with whatever id its record received. A goods pile is listed as well,
        // although its record is already gone.
        added.push_back(id);
    }
    // A partial success is still a success: one item added out of six answers with "added" and
    // five entries in "skipped". An empty request also ends here as an error.
    if (added.empty()) {
        json out = {{"error", "no item was added: the templates make no items"}};
        out["skipped"] = skipped;
        return out;
    }
    return {{"added", added}, {"skipped", skipped}};
}

// Gathers the template ids and leaves the work to AddItems, so a missing or dead player is refused
// there. The empty table is caught first to give a reason of its own.
json CheatsActions::AddFood() {
    std::vector<int> ids;
    for (const auto* f : QVTPC::GameDataBase::GetAll<QVTPC::GameDataBase::Food>(true)) ids.push_back(f->id);
    if (ids.empty()) return {{"error", "the game database holds no food"}};
    return AddItems(ids);
}

json CheatsActions::AddCollect(QVTPC::enums::CollectebleTypes type, int count) {
    HumanoidObject* player = Player();
    if (!player) return NoPlayer();
    // Zero and negative counts are refused, so this operation cannot take goods away.
    if (count <= 0) return {{"error", "the count must be positive"}};
    player->AddCollectebleCount(type, count);
    const char* name = type == QVTPC::enums::CollectebleTypes::golds    ? "golds"
                       : type == QVTPC::enums::CollectebleTypes::arrows ? "arrows"
                                                                          : "bolts";
    // The total is read back from the player after the change, while "added" repeats the request.
    // With 40 golds in the purse, adding 100 answers golds 140 and added 100.
    return {{name, player->GetCollectebleCount(type)}, {"added", count}};
}

json CheatsActions::AddSpecificParam(QVTPC::enums::SpecifedParams type, int count) {
    HumanoidObject* player = Player();
    if (!player) return NoPlayer();
    if (player->IsDead()) return {{"error", "the player is dead"}};
    // The count goes in with its sign, unlike in AddCollect. The answer reads the parameter back
    // instead of adding the numbers here, so it shows what the record really holds afterwards.
    player->AddToParametr(type, static_cast<float>(count));
    return {{std::string(QVTPC::EnumName(type)), player->GetParametr(type)}, {"added", count}};
}

json CheatsActions::SwitchGodMode() {
    HumanoidObject* player = Player();
    if (!player) return NoPlayer();
    player->GodMode = !player->GodMode;
    return {{"GodMode", player->GodMode}};
}

json CheatsActions::Teleport(const engine::Vector3& position) {
    HumanoidObject* player = Player();
    if (!player) return NoPlayer();
    if (player->IsDead()) return {{"error", "the player is dead"}};
    QVTPC::CharacterController* cc = PlayerBody(*player);
    // A body held by an interaction is refused before anything is moved, so the bed and the player
    // do not get out of step.
    if (cc && cc->CurSurfState() == QVTPC::SurfaseStates::Interaction)
        return {{"error", "the player is lying in a bed: get up first"}};
    json out;
    engine::Vector3 to = position;
    // An empty reason means that the point can be stood on. Otherwise the text is kept, as it goes
    // either into the error or, beside the replacement spot, into "reason".
    const std::string why = QVTPC::CharacterController::WhyCannotStandAt(position);
    if (!why.empty()) {
        const auto ground = NearestGround(position);
        if (!ground) return {{"error", "cannot stand at " + Triple(position).dump() + ": " + why}};
        to = *ground;
        out["exact"] = false;
        out["asked"] = Triple(position);
        out["reason"] = why;
    } else {
        out["exact"] = true;
    }
    // With a body the controller does the move. Without one the record is written directly, and
    // the scene node of id 0, if there is one, is moved along so that the two agree.
    if (cc) {
        cc->Teleport(to);
    } else {
        player->SetPosition(to);
        if (engine::Node* n = QVTPC::ObjectsHandlers::Get(0)) n->SetPosition(to);
    }
    out["pos"] = Triple(to);
    return out;
}

json CheatsActions::ActivateQuest(int quest) {
    HumanoidObject* player = Player();
    if (!player) return NoPlayer();
    json error;
    const auto* q = QuestToChange(quest, error);
    if (!q) return error;
    auto& kb = player->HumAiKnowelegeBase();
    // QuestToChange has already ruled out a completed quest, so only an active one is left to
    // refuse here.
    if (kb.IsQuestActive(quest)) return {{"error", "quest " + q->name + " is active already"}};
    kb.ActivateQuest(quest);
    return {{"quest", q->name}, {"active", kb.IsQuestActive(quest)}};
}

json CheatsActions::CompleteQuest(int quest) {
    HumanoidObject* player = Player();
    if (!player) return NoPlayer();
    json error;
    const auto* q = QuestToChange(quest, error);
    if (!q) return error;
    auto& kb = player->HumAiKnowelegeBase();
    // Being active is not required: a quest that was never activated can be completed by this
    // call. The answer asks the knowledge base again instead of assuming success.
    kb.CompleteQuest(quest, true);
    return {{"quest", q->name}, {"completed", kb.IsQuestCompleted(quest)}};
}

// ---- CheatsController ---------------------------------------------------------------------

std::string_view CheatsController::TypeName(CheatsTypes type) {
    switch (type) {
        case CT::none: return "none";
        case CT::mainMnu: return "mainMnu";
        case CT::items: return "items";
        case CT::quests: return "quests";
        case CT::parameters: return "parameters";
        case CT::teleportation: return "teleportation";
        case CT::comics: return "comics";
    }
    // A value outside the enumeration gives an empty name instead of undefined behaviour.
    return "";
}

// Accepts the exact name, case included, or the plain number: "items" and "2" both give the items
// page. On failure `out` keeps its old value. The bound 6 is the last page and must grow with the
// enumeration, here and in SwitchPanel.
bool CheatsController::ParseType(std::string_view text, CheatsTypes& out) {
    for (int i = 0; i <= 6; ++i)
        if (text == TypeName(static_cast<CT>(i)) || text == std::to_string(i)) {
            out = static_cast<CT>(i);
            return true;
        }
    return false;
}

CheatsController::CheatsController(GameUI& ui, Widget& parent) : ui_(ui) {
    inst_ = this;
    Cheats = &parent.Add("cheats", WidgetKind::Panel).Stretch();
    // Starts hidden; Update, which GameUI::Tick calls, shows it once a world runs.
    Cheats->active = false;
    // The open control: a small button at the top edge, always at hand in play.
    openBtn_ = &Cheats->Add("open", WidgetKind::Button).Place(0.5f, 0, 0, 4, 64, 24, 0.5f, 0);
    openBtn_->Text("DEV").Font(14, ui::UiTextAlign::Center).Color({0.1f, 0.1f, 0.12f, 0.55f});
    openBtn_->onClick = [this] { OnToggle(); };

    Content = &Cheats->Add("content", WidgetKind::Panel).Place(1, 0.5f, -16, 0, 360, 600, 1, 0.5f);
    Content->Color({0.05f, 0.06f, 0.08f, 0.93f});
    // Presses on the panel's empty parts stop here instead of reaching the screens beneath.
    Content->blocksPointer = true;
    Content->active = false;
    title_ = &Content->Add("title", WidgetKind::Text).Anchor(0, 0, 1, 0).Offsets(16, 10, 16, -50);
    title_->Font(26).TextColor(uistyle::kTitle);
    Widget& back = Content->Add("back", WidgetKind::Button).Place(1, 0, -58, 12, 84, 36, 1, 0);
    back.Text("Back").Font(18, ui::UiTextAlign::Center).Color(uistyle::kButton);
    back.onClick = [this] { OnBack(); };
    Widget& close = Content->Add("close", WidgetKind::Button).Place(1, 0, -12, 12, 36, 36, 1, 0);
    close.Text("x").Font(18, ui::UiTextAlign::Center).Color(uistyle::kButton);
    close.onClick = [this] { OnToggle(); };
    list_ = &Content->Add("buttons", WidgetKind::ScrollView).Anchor(0, 0, 1, 1).Offsets(12, 60, 12, 12);
    list_->Layout(ui::LayoutKind::Vertical, 6, 2);
    // The template every button is copied from; never shown itself.
    BtnPrefub = &Content->Add("BtnPrefub", WidgetKind::Button).Size(0, 42);
    BtnPrefub->Font(20, ui::UiTextAlign::Center).Color(uistyle::kButton);
    BtnPrefub->active = false;
}

CheatsController::~CheatsController() {
    // The blocker is registered under this object's address, so it has to be withdrawn before the
    // object goes, or the cursor would stay claimed by a console that no longer exists.
    QVTPC::MouseCursorHider::RemoveBlocker(this);
    // Cleared only if it still points here, so a console built later keeps its place.
    if (inst_ == this) inst_ = nullptr;
}

void CheatsEnebler::SetActive(bool on) {
    enabled = on;
    // Applied at once when a console exists; otherwise the flag alone is kept, and the next
    // console reads it in its first Update.
    if (CheatsController* c = CheatsController::Inst()) c->Update();
}

bool CheatsController::IsOpen() const {
    return Cheats->active && Content->active;
}

void CheatsController::Update() {
    const bool show = CheatsEnebler::enabled && ui_.game().started();
    Cheats->active = show;
    // Leaving the world closes the panel; the next world's console opens on the main page.
    if (!show) Content->active = false;
    openBtn_->active = !Content->active;
    // While the panel is open the pointer is the console's: the player stands still and
    // the window gives the cursor back.
    if (IsOpen())
        QVTPC::MouseCursorHider::AddBlocker(this);
    else
        QVTPC::MouseCursorHider::RemoveBlocker(this);
}

// Reopening resets the page to the main one. The first opening starts from `none`, so it also
// builds the main page's buttons for the first time. When no world runs, the closing Update undoes
// the opening.
void CheatsController::OnToggle() {
    Content->active = !Content->active;
    if (Content->active && currentCheatType != CT::mainMnu) {
        currentCheatType = CT::mainMnu;
        RebuildButtons();
    }
    Update();
}

void CheatsController::OnBack() {
    if (currentCheatType == CT::mainMnu) {
        Content->active = false;
        Update();
        return;
    }
    SwitchPanel(CT::mainMnu);
}

void CheatsController::SwitchPanel(CheatsTypes type) {
    const int v = static_cast<int>(type);
    // The check comes before any change, so a bad value leaves the current page as it was. Page 0
    // is accepted and shows an empty list.
    if (v < 0 || v > 6) throw std::out_of_range("CheatsTypes " + std::to_string(v) + " is not a page");
    if (type == currentCheatType) return;
    currentCheatType = type;
    RebuildButtons();
}

void CheatsController::ClearBtns() {
    list_->ClearChildren();
    list_->scroll = 0;
    buttonCount_ = 0;
}

// The wrapper given to the widget runs the operation, stores its answer in lastResult_ for Press
// and LastResult, and shows a notice. An empty function counts as an operation that answers with
// an empty object.
Widget& CheatsController::AddBtn(const std::string& name, std::function<json()> onClick) {
    // The number only makes the widget names differ; it restarts at btn0 when ClearBtns empties
    // the list, so a name is not a lasting handle to an operation.
    Widget& b = list_->Add("btn" + std::to_string(buttonCount_++), WidgetKind::Button);
    b.Size(0, 42).Font(BtnPrefub->fontSize, BtnPrefub->align).Color(BtnPrefub->color);
    b.Text(name);
    b.active = true;
    b.onClick = [this, fn = std::move(onClick), name] {
        lastResult_ = fn ? fn() : json::object();
        lastResult_["button"] = name;
        // Walking between pages needs no message.
        if (!lastResult_.contains("page"))
            CenterNotificationController::Show(Summary(name, lastResult_), CenterNotificationController::Types::basic,
                                           false);
    };
    return b;
}

void CheatsController::PlayComix() {
    // The press closes the console first, as the comic takes the whole screen.
    Content->active = false;
    Update();
}

void CheatsController::RebuildButtons() {
    using Sp = QVTPC::enums::SpecifedParams;
    using Ct = QVTPC::enums::CollectebleTypes;
    ClearBtns();
    title_->Text(std::string(TypeName(currentCheatType)));
    // Makes the handler of a page button. Its answer carries the "page" key, which tells AddBtn's
    // wrapper to stay silent.
    auto page = [this](CT t) {
        return [this, t] {
            SwitchPanel(t);
            return json{{"page", std::string(TypeName(t))}};
        };
    };
    switch (currentCheatType) {
        case CT::none:
            break;
        case CT::mainMnu:
            AddBtn("Items", page(CT::items));
            AddBtn("Params", page(CT::parameters));
            AddBtn("Teleport", page(CT::teleportation));
            AddBtn("GodMode", [] { return CheatsActions::SwitchGodMode(); });
            AddBtn("Comix", page(CT::comics));
            AddBtn("Quests", page(CT::quests));
            break;
        case CT::items:
            AddBtn("Add Simple Set", [] { return CheatsActions::AddItems(CheatsActions::SimpleSet()); });
            AddBtn("Add Max Set", [] { return CheatsActions::AddItems(CheatsActions::MaxSet()); });
            AddBtn("Add Food", [] { return CheatsActions::AddFood(); });
            AddBtn("Add Gold", [] { return CheatsActions::AddCollect(Ct::golds, 100); });
            AddBtn("Add Arrows", [] { return CheatsActions::AddCollect(Ct::arrows, 100); });
            AddBtn("Add Bolts", [] { return CheatsActions::AddCollect(Ct::bolts, 100); });
            AddBtn("Add All NoTradeble", [] { return CheatsActions::AddItems(CheatsActions::AllNoTradeble()); });
            break;
        case CT::quests: {
            // One button per quest of the table: activate it, complete it once active;
            // the page is drawn again after each press so the captions follow.
            const auto* quests = QVTPC::GameDataBase::Questes();
            HumanoidObject* player = Player();
            // Without a quest table the loop does not run. Without a player both flags are false,
            // so each quest is offered as "Activate", and pressing it answers that there is no
            // player.
            for (int i = 0; quests && i < static_cast<int>(quests->size()); ++i) {
                const std::string& name = (*quests)[static_cast<std::size_t>(i)].name;
                const bool done = player && player->HumAiKnowelegeBase().IsQuestCompleted(i);
                const bool active = player && player->HumAiKnowelegeBase().IsQuestActive(i);
                if (done) {
                    AddBtn(name + " (completed)", [name] { return json{{"error", "quest " + name + " is completed already"}}; })
                        .interactable = false;
                    continue;
                }
                // `active` is captured as it was when the page was drawn and decides which
                // operation the press runs; the operation then checks the quest's state for
                // itself.
                AddBtn((active ? "Complete " : "Activate ") + name, [this, i, active] {
                    json r = active ? CheatsActions::CompleteQuest(i) : CheatsActions::ActivateQuest(i);
                    RebuildButtons();
                    return r;
                });
            }
            break;
        }
        case CT::parameters:
            AddBtn("Add 5 Strength", [] { return CheatsActions::AddSpecificParam(Sp::strength, 5); });
            AddBtn("Add 5 Dexterity", [] { return CheatsActions::AddSpecificParam(Sp::dexterity, 5); });
            AddBtn("Add 1000 Exp", [] { return CheatsActions::AddSpecificParam(Sp::expirence, 1000); });
            break;
        case CT::teleportation:
            for (const auto& p : CheatsActions::Places())
                AddBtn(p.caption, [pos = p.position] { return CheatsActions::Teleport(pos); });
            break;
        case CT::comics: {
            const int n = static_cast<int>(QVTPC::GameDataBase::GetAllComics().size());
            for (int i = 0; i < n; ++i)
                AddBtn(ComixCaption(i), [this, i] {
                    if (!comixPlayer) return json{{"error", "comics cannot be shown in this game yet"}};
                    // The callback runs after the comic has been read through and loads the menu
                    // scene, so playing a comic from here ends the current world.
                    if (!comixPlayer(i, [] {
                            baseLogic::sceneLoading::SceneLoader::LoadScene(GameUI::kMenuScene, GameUI::kLoadDelay);
                        }))
                        return json{{"error", "comic " + ComixCaption(i) + " cannot be shown"}};
                    // Reached only when the comic was accepted; a refusal leaves the console open
                    // with its reason in the answer.
                    PlayComix();
                    return json{{"comix", ComixCaption(i)}, {"index", i}};
                });
            break;
        }
    }
}

// A greyed-out button, such as a completed quest, is listed too, since only hidden ones are left
// out.
std::vector<std::string> CheatsController::Captions() const {
    std::vector<std::string> out;
    for (const auto& c : list_->children())
        if (c->active) out.push_back(c->text);
    return out;
}

bool CheatsController::Press(const std::string& caption, json& result) {
    for (const auto& c : list_->children()) {
        if (!c->active || c->text != caption) continue;
        // Emptied before the click, so the answer of an earlier press cannot be taken for this
        // one's.
        lastResult_ = json::object();
        const std::string why = ui_.canvas().Click(*c);
        result = why.empty() ? lastResult_ : json{{"error", "button \"" + caption + "\" is " + why}};
        // True means that the button was found, not that it worked; a refused click puts its
        // reason in `result`. Returning right after the click also matters because a press can
        // rebuild the list being walked. Of several equal captions the first shown one is pressed.
        return true;
    }
    return false;
}

json CheatsController::State() const {
    return {{"open", IsOpen()}, {"page", std::string(TypeName(currentCheatType))}, {"buttons", Captions()}};
}
