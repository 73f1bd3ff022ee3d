// Start-up sequence and the headless run.
#include "app/skolvaran/GameApp.hpp"

#include "combat/EquipBuilder.hpp"

#include <cmath>
#include <ostream>

#include <nlohmann/json.hpp>

#include "core/root/RootInitializer.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Random.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/render/RenderComponents.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/Time.hpp"
#include "environment/EnvironmentComponents.hpp"
#include "environment/TimeScaleManager.hpp"
#include "objects/ObjectsComponents.hpp"
#include "simulation/SimulationComponents.hpp"
#include "services/OnStartAnalyticEvent.hpp"

namespace skolvaran {

GameApp::GameApp(GameOptions options) : options_(std::move(options)) {}

// The loop was built on a reference to the scene, so it has to go first. Resetting both here also
// ends them while the frame hooks still exist; left to member order, the hooks would be destroyed
// before either.
GameApp::~GameApp() {
    loop_.reset();
    scene_.reset();
}

void GameApp::RegisterComponents() {
    QVTimeScale::RegisterTimeScaleComponents();
    engine::RegisterPhysicsComponents();
    engine::RegisterRenderComponents();
    QVTPC::RegisterRootComponents();
    QVTPC::RegisterSimulationComponents();
    QVTPC::RegisterObjectsComponents();
    QVTPC::RegisterEnvironmentComponents();
    baseLogic::RegisterServicesComponents();
    QVTPC::RegisterClothComponents();
}

// An explicit frame count wins over a duration, and the default duration applies only when neither
// is set.
std::int64_t GameApp::plannedFrames() const {
    if (options_.frames) return *options_.frames;
    double seconds = options_.seconds.value_or(kDefaultHeadlessSeconds);
    // Rounds up so that a partial last frame still runs. Taking off 1e-9 keeps a quotient that
    // rounding left a hair above a whole number from adding a frame: 10 s at 1/60 gives about
    // 599.99997, so 600 frames, and 0 s gives 0.
    return static_cast<std::int64_t>(std::ceil(seconds / options_.frameLength - 1e-9));
}

// The order matters: folders, seed, clocks and component types are process-wide state that has to
// be in place before scene 0 loads, and the load comes last so that it finds the scene active and
// its loop built.
void GameApp::Start() {
    if (options_.dataDir) engine::Application::SetPersistentDataPath(*options_.dataDir);
    if (options_.contentDir) engine::Resources::SetContentRoot(*options_.contentDir);
    engine::Random::InitState(options_.seed);
    engine::Time::Reset();
    QVTimeScale::TimeScaleManager::Reset();
    RegisterComponents();
    scene_ = std::make_unique<engine::Scene>("Startup");
    engine::SceneManager::SetActiveScene(scene_.get());
    loop_ = std::make_unique<engine::GameLoop>(*scene_);
    engine::SceneManager::LoadSceneNow(*scene_, 0);
}

int GameApp::Run(std::ostream& out, std::ostream& err) {
    try {
        // Inside the try, so that a failed start-up also ends as an exit code.
        Start();
        const std::int64_t frames = plannedFrames();
        // A quit request is seen only between frames: the frame that raises it still finishes and
        // its hooks run. One raised during start-up leaves zero frames.
        for (std::int64_t i = 0; i < frames && !engine::Application::isQuitRequested(); ++i) {
            loop_->RunFrame(options_.frameLength);
            for (auto& hook : frameHooks_) hook(*this);
        }
        // The counts come from the loop, not the plan, so a run that quit early reports fewer
        // frames. Times are rounded to six decimals, so 1.23456789 prints as 1.234568.
        nlohmann::json summary = {
            {"frames", loop_->frames()},
            {"physicsSteps", loop_->fixedSteps()},
            {"gameTime", std::round(engine::Time::timeAsDouble() * 1e6) / 1e6},
            {"unscaledTime", std::round(engine::Time::unscaledTimeAsDouble() * 1e6) / 1e6},
            {"scene", scene_->buildIndex()},
            {"nodes", scene_->nodeCount()},
            {"seed", options_.seed},
        };
        out << summary.dump() << std::endl;
        return kExitOk;
    } catch (const engine::ContentError& e) {
        // Handlers are tried in order, so this one stands before the general one to keep content
        // errors on their own exit code.
        err << "skolvaran: content error: " << e.what() << "\n";
        return kExitContent;
    } catch (const std::exception& e) {
        err << "skolvaran: error: " << e.what() << "\n";
        return kExitError;
    }
}

}  // namespace skolvaran
