// Queued scene loads and the loading-screen controller.
#include "ui/base/SceneLoader.hpp"

#include <algorithm>

#include "engine/platform/PlayerPrefs.hpp"

namespace baseLogic::sceneLoading {

// Queues scene loads and keeps the loading screen in step with them. LoadScene() announces a load
// and queues it; Update(), called every frame, starts a due job when nothing is running, steps it
// and raises the completion. LoaderScreenController listens to both events, showing the loading
// screen at the first and the scene's own screen at the second. Queue, running load, progress and
// events are static, so they are shared by all loaders, and the newest loader supplies the host
// for the loaded-scene check.
SceneLoader::SceneLoader(ISceneHost& host, int defaultScene) : _host(host), _defaultScene(defaultScene) {
    _inst = this;
}

SceneLoader::~SceneLoader() {
    if (_firstSceneToken) OnSceneLoadingComplite.Unsubscribe(_firstSceneToken);
    // Only the current loader clears the shared state; one already replaced by a newer loader must
    // leave that loader's jobs alone.
    if (_inst == this) {
        _inst = nullptr;
        _jobs.clear();
        _currentLoadings.clear();
        _currentProgress = 1;
    }
}

void SceneLoader::Reset() {
    _jobs.clear();
    _currentLoadings.clear();
    _currentProgress = 1;
    OnSceneStartLoading.Clear();
    OnSceneLoadingComplite.Clear();
}

void SceneLoader::Start() {
    // Subscribed before the load is queued; the handler removes itself, so later scenes do not
    // call onFirstSceneLoaded again.
    _firstSceneToken = OnSceneLoadingComplite.Subscribe([this](int) {
        OnSceneLoadingComplite.Unsubscribe(_firstSceneToken);
        _firstSceneToken = 0;
        if (onFirstSceneLoaded) onFirstSceneLoaded();
    });
    LoadScene(_defaultScene, 0);
}

void SceneLoader::LoadScene(int index, float delay) {
    if (_inst && _inst->_host.LoadedScene() == index) return;
    if (std::any_of(_jobs.begin(), _jobs.end(), [&](const LoadJob& j) { return j.index == index; })) return;
    for (const auto& [op, i] : _currentLoadings)
        if (i == index) return;
    // Raised on queueing, not when the load begins, so the loading screen already covers the
    // delay. A negative delay counts as 0.
    OnSceneStartLoading.Invoke(index);
    _jobs.push_back({index, UnscaledClock::Now() + std::max(0.0f, delay)});
}

bool SceneLoader::TryExecute(const LoadJob& job) {
    // One load runs at a time. A job that is early or blocked stays queued, and a due job may
    // overtake an earlier one with a longer delay.
    if (UnscaledClock::Now() < job.time || !_currentLoadings.empty()) return false;
    auto it = std::find_if(_jobs.begin(), _jobs.end(),
                           [&](const LoadJob& j) { return j.index == job.index && j.time == job.time; });
    if (it != _jobs.end()) _jobs.erase(it);
    _currentLoadings.emplace(_host.StartLoad(job.index), job.index);
    return true;
}

void SceneLoader::Update() {
    _currentProgress = 1;
    // TryExecute() erases from _jobs, so the loop walks a copy. Progress is 0 in any frame that
    // began with a queued job, even if that job starts now.
    const std::vector<LoadJob> snapshot = _jobs;
    for (const LoadJob& job : snapshot) {
        TryExecute(job);
        _currentProgress = 0;
    }
    std::vector<const std::unique_ptr<SceneLoadOperation>*> finished;
    for (auto& [op, index] : _currentLoadings) {
        // A null operation counts as finished at once, and its completion is raised in this same
        // Update().
        if (!op) {
            finished.push_back(&op);
            continue;
        }
        op->Step();
        if (op->IsDone())
            finished.push_back(&op);
        else
            _currentProgress = std::min(_currentProgress, op->Progress());
    }
    for (const auto* op : finished) {
        auto it = _currentLoadings.find(*op);
        if (it == _currentLoadings.end()) continue;
        const int index = it->second;
        const bool single = _currentLoadings.size() == 1;
        // Erased before the event is raised, so a listener that asks for another load does not
        // find this one still running.
        _currentLoadings.erase(it);
        if (single) OnSceneLoadingComplite.Invoke(index);
    }
}

LoaderScreenController::LoaderScreenController(UIScreen* loadScreen, std::vector<ScreenForScene> defScreens,
                                               int startScene, int tutorialScene)
    : _loadScreen(loadScreen), _defScreens(std::move(defScreens)), _startScene(startScene),
      TutorialScene(tutorialScene) {}

LoaderScreenController::~LoaderScreenController() {
    if (_startToken) SceneLoader::OnSceneStartLoading.Unsubscribe(_startToken);
    if (_loadedToken) SceneLoader::OnSceneLoadingComplite.Unsubscribe(_loadedToken);
}

bool LoaderScreenController::NeedTutorialOnStartApp() {
    return engine::PlayerPrefs::GetInt(kTutorialPref, 0) == 0;
}

void LoaderScreenController::InitStart() {
    // The listeners must be in place first, or the start event raised inside LoadScene() would not
    // bring up the loading screen.
    Subscribe();
    SceneLoader::LoadScene(NeedTutorialOnStartApp() ? TutorialScene : _startScene, 0.5f);
}

void LoaderScreenController::Subscribe() {
    // A nonzero token marks a live subscription, so calling Subscribe() again does not add a
    // second listener.
    if (!_startToken)
        _startToken = SceneLoader::OnSceneStartLoading.Subscribe([this](int i) { OnStartLoad(i); });
    if (!_loadedToken)
        _loadedToken = SceneLoader::OnSceneLoadingComplite.Subscribe([this](int i) { OnLoaded(i); });
}

void LoaderScreenController::OnStartLoad(int) {
    uiScreens::UIScreensManager::ShowScreen(_loadScreen);
}

void LoaderScreenController::OnLoaded(int index) {
    // The first entry for the scene wins; a scene with no entry leaves the shown screen as it is.
    for (const auto& e : _defScreens)
        if (e.sceneIndex == index) {
            uiScreens::UIScreensManager::ShowScreen(e.screen);
            return;
        }
}

}  // namespace baseLogic::sceneLoading
