// Scene loads by build index, queued and run one at a time with a published progress,
// and the loading-screen controller that picks the first scene (the tutorial on the very
// first run, the main menu afterwards), shows the loading screen while a scene loads and
// the scene's own screen once it has. The loads themselves are the host's: the game
// builds its world for scene 3 and has light scenes for the others.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/records/Event.hpp"
#include "ui/base/UIScreens.hpp"

namespace baseLogic::sceneLoading {

// A running load: stepped once per frame until done.
class SceneLoadOperation {
  public:
    virtual ~SceneLoadOperation() = default;
    virtual void Step() = 0;
    virtual float Progress() const = 0;
    virtual bool IsDone() const = 0;
};

class ISceneHost {
  public:
    virtual ~ISceneHost() = default;
    // Build index of the scene now loaded, -1 for none.
    virtual int LoadedScene() const = 0;
    // Starts loading the scene in single mode (it replaces the loaded one).
    virtual std::unique_ptr<SceneLoadOperation> StartLoad(int index) = 0;
};

class SceneLoader {
  public:
    struct LoadJob {
        int index = 0;
        double time = 0;  // unscaled time before which it must not start
    };

    explicit SceneLoader(ISceneHost& host, int defaultScene = 1);
    ~SceneLoader();

    // Loads the default scene (no delay).
    void Start();
    // Starts due jobs, steps the running load, raises the completion.
    void Update();

    // Dropped (no event) when the scene is loaded already, or when a load of it is
    // queued or running (a second press during a fade or a load starts nothing).
    static void LoadScene(int index, float delay);
    static float CurrentProgress() { return _currentProgress; }
    static bool Busy() { return !_jobs.empty() || !_currentLoadings.empty(); }
    static const std::vector<LoadJob>& Jobs() { return _jobs; }

    static inline QVTPC::Event<int> OnSceneStartLoading;
    static inline QVTPC::Event<int> OnSceneLoadingComplite;

    // Drops queued and running loads and every listener (tests, shutdown).
    static void Reset();

  private:
    bool TryExecute(const LoadJob& job);

    ISceneHost& _host;
    int _defaultScene;
    QVTPC::Event<int>::Token _firstSceneToken = 0;

    static inline SceneLoader* _inst = nullptr;
    static inline float _currentProgress = 1;
    static inline std::vector<LoadJob> _jobs;
    static inline std::map<std::unique_ptr<SceneLoadOperation>, int> _currentLoadings;

  public:
    // Called once, when the first scene has loaded (the preloader goes away).
    std::function<void()> onFirstSceneLoaded;
};

class LoaderScreenController {
  public:
    using UIScreen = uiScreens::UIScreen;
    struct ScreenForScene {
        int sceneIndex = 0;
        UIScreen* screen = nullptr;
    };
    static constexpr const char* kTutorialPref = "TutorialComplited";

    LoaderScreenController(UIScreen* loadScreen, std::vector<ScreenForScene> defScreens, int startScene = 2,
                           int tutorialScene = 4);
    ~LoaderScreenController();

    static bool NeedTutorialOnStartApp();
    void InitStart();
    // Only the listeners of InitStart (a world was started some other way).
    void Subscribe();
    void OnStartLoad(int index);
    void OnLoaded(int index);

  private:
    UIScreen* _loadScreen;
    std::vector<ScreenForScene> _defScreens;
    int _startScene;
    int TutorialScene;
    QVTPC::Event<int>::Token _startToken = 0, _loadedToken = 0;
};

}  // namespace baseLogic::sceneLoading
