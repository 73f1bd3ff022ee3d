// The interface's cost per frame: the inventory grid with 200 items laid out, hit and
// drawn, and the HUD in play.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "ui/GameUI.hpp"
#include "ui/Screens.hpp"

namespace {

// A world with its interface in a data directory of its own.
struct UiWorld {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "skolvaran-ui-bench";
    std::unique_ptr<QVTPC::HeadlessGame> game;
    std::unique_ptr<GameUI> ui;
    UiWorld() {
        std::filesystem::remove_all(dir);
        engine::Application::SetPersistentDataPath(dir);
        engine::PlayerPrefs::Reload();
        engine::Debug::SetStderrEnabled(false);
        game = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies);
        ui = std::make_unique<GameUI>(*game);
        game->Execute("new-game");
    }
    ~UiWorld() {
        ui.reset();
        game.reset();
        engine::Application::ResetPersistentDataPath();
        std::filesystem::remove_all(dir);
        engine::Debug::SetStderrEnabled(true);
    }
};

void BM_InventoryLayoutAndEvents(benchmark::State& state) {
    UiWorld w;
    // 200 items of 20 templates (weapons and food): equipped ones apart, the rest stacked.
    const int templates[] = {2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009,
                             2010, 2011, 2012, 4000, 4001, 4002, 4003, 4004, 4005, 7000};
    for (int i = 0; i < state.range(0); ++i) {
        const auto a = w.game->Execute("spawn " + std::to_string(templates[i % 20]) + " 0.5 0 0.5");
        if (auto* item = QVTPC::TPCObjectsManager::GetAs<QVTPC::TakebleObject>(a["id"].get<int>()))
            item->StartUse(0);
    }
    w.game->Execute("key inventory");
    w.ui->inventory().Reload();
    ui::Canvas& canvas = w.ui->canvas();
    engine::UiDrawList draw;
    int hits = 0;
    for (auto _ : state) {
        canvas.Layout();
        // A pointer sweep over the grid and a scroll, as a player's mouse gives them.
        for (int i = 0; i < 8; ++i) {
            const float x = 100.0f + 90.0f * static_cast<float>(i), y = 150.0f + 50.0f * static_cast<float>(i % 5);
            canvas.PointerMove(x, y);
            if (canvas.HitTest(x, y)) ++hits;
        }
        canvas.Wheel(300, 300, -1);
        canvas.Wheel(300, 300, 1);
        draw.Clear();
        canvas.Draw(draw);
        benchmark::DoNotOptimize(draw.commands.data());
    }
    state.counters["buttons"] = static_cast<double>(w.ui->FindWidget("inventory/items/grid")->children().size());
    state.counters["drawCommands"] = static_cast<double>(draw.commands.size());
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_InventoryLayoutAndEvents)->Arg(200)->Unit(benchmark::kMicrosecond);

// The widget layer alone with 200 tiles of the inventory's shape (icon, name, count,
// info and drop buttons, the worn band), all shown at once in a scrolled grid.
void BM_WidgetGridLayoutAndEvents(benchmark::State& state) {
    ui::Canvas canvas;
    ui::Widget& grid = canvas.root().Add("grid", ui::WidgetKind::ScrollView).Place(0, 0, 30, 84, 780, 590, 0, 0);
    grid.Layout(ui::LayoutKind::Grid, 10, 8).Cell(112, 132);
    int clicks = 0;
    for (int i = 0; i < state.range(0); ++i) {
        ui::Widget& b = grid.Add("item" + std::to_string(i), ui::WidgetKind::Button);
        b.Text("Item " + std::to_string(i)).Icon("icons/ShortSword").Font(15, ui::UiTextAlign::Center);
        b.onClick = [&clicks] { ++clicks; };
        b.Add("selection", ui::WidgetKind::Text).Anchor(0, 0, 1, 0).Offsets(26, 2, 26, -20).Text("equipped");
        b.Add("count", ui::WidgetKind::Text).Anchor(1, 0.74f, 1, 0.74f).Offsets(-48, -26, 4, 0).Text("x3");
        b.Add("info", ui::WidgetKind::Button).Anchor(0, 0, 0, 0).Offsets(2, 2, -26, -26).Text("i");
        b.Add("drop", ui::WidgetKind::Button).Anchor(1, 0, 1, 0).Offsets(-26, 2, 2, -26).Text("x");
    }
    engine::UiDrawList draw;
    for (auto _ : state) {
        canvas.Layout();
        for (int i = 0; i < 8; ++i) {
            const float x = 100.0f + 90.0f * static_cast<float>(i), y = 150.0f + 50.0f * static_cast<float>(i % 5);
            canvas.PointerDown(x, y);
            canvas.PointerUp(x, y);
        }
        canvas.Wheel(300, 300, -1);
        draw.Clear();
        canvas.Draw(draw);
        benchmark::DoNotOptimize(draw.commands.data());
    }
    state.counters["drawCommands"] = static_cast<double>(draw.commands.size());
    benchmark::DoNotOptimize(clicks);
}
BENCHMARK(BM_WidgetGridLayoutAndEvents)->Arg(200)->Unit(benchmark::kMicrosecond);

// A full rebuild of the grid, as after every take or drop.
void BM_InventoryReload(benchmark::State& state) {
    UiWorld w;
    for (int i = 0; i < state.range(0); ++i) {
        const auto a = w.game->Execute("spawn " + std::to_string(2000 + i % 13) + " 0.5 0 0.5");
        if (auto* item = QVTPC::TPCObjectsManager::GetAs<QVTPC::TakebleObject>(a["id"].get<int>()))
            item->StartUse(0);
    }
    w.game->Execute("key inventory");
    for (auto _ : state) w.ui->inventory().Reload();
}
BENCHMARK(BM_InventoryReload)->Arg(200)->Unit(benchmark::kMicrosecond);

// One frame of the interface while the HUD is shown (bars, target, use button, map, clock,
// notifications, layout) and its draw list.
void BM_HudFrame(benchmark::State& state) {
    UiWorld w;
    w.game->Execute("run 1");
    engine::UiDrawList draw;
    for (auto _ : state) {
        w.ui->Tick(1.0f / 60);
        draw.Clear();
        w.ui->canvas().Draw(draw);
        benchmark::DoNotOptimize(draw.commands.data());
    }
    state.counters["drawCommands"] = static_cast<double>(draw.commands.size());
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
