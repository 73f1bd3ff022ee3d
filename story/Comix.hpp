// Comics: full-screen picture slides with music, shown by the comic screen. A comic
// template (listed in the game database's comic list) is a node tree whose root carries
// a "Comix" component: {"type": "Comix", "NextComics": -1, "musicStartPos": 0,
// "music": "music/menu1", "_slides": [{"duration": 5, "text": KEY, "picture": NAME,
// "color": [r, g, b]}]}. A comic waits a second, silences the game's own audio, plays
// its music (rising to full volume at 1 per second and falling again over the last
// slide's final 2 s) and shows its slides in turn, each fading in over its first second
// and out over its last; when it ends, is skipped or destroyed, the game's audio comes
// back and the next comic of its chain starts, or the chain's completion callback runs.
// Everything runs on unscaled time. `ComixQuestController` shows the story comics when
// their quests change, each ending in the main menu.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace engine {
class AudioSource;
class Node;
class Scene;
}  // namespace engine
namespace ui {
class Widget;
}

namespace QVTPC {

class Comix {
  public:
    struct Slide {
        float canvGroup = 0.0f;  // the slide's group opacity (above 1 shows fully)
        bool active = false;
        float duration = 5.0f;
        std::string text;     // localisation key of the caption
        std::string picture;  // picture name
        float color[3] = {0.1f, 0.1f, 0.12f};
    };
    static constexpr float kOpeningWait = 1.0f;
    static constexpr float kMusicFadeOut = 2.0f;

    // A comic from its template (a ContentError names the place when it is malformed).
    Comix(int index, const nlohmann::json& tree, const std::string& label);
    ~Comix();
    Comix(const Comix&) = delete;
    Comix& operator=(const Comix&) = delete;

    // When enabled: every slide hidden.
    void OnEnable();
    // One frame of unscaled time. False once the comic is done (it is then destroyed).
    bool Update(float unscaledDelta);
    // The end step: the game's audio back, the next comic of the chain or the callback.
    void OnDisable();

    int Index() const { return _index; }
    const std::vector<Slide>& Slides() const { return _slides; }
    int CurrentSlideNum() const { return _currentSlideNum; }
    float CurrentSlideTime() const { return currentSlideTime; }
    bool IsInited() const { return _isInited; }
    float MusicVolume() const { return _musicVolume; }
    const std::string& Music() const { return _music; }
    int NextComics = -1;
    float musicStartPos = 0.0f;
    std::function<void()> _onComixComplete;
    // Restarts at slide `n`.
    void SetSlide(int n);

  private:
    void StartMusic();
    void StopMusic();

    int _index;
    std::vector<Slide> _slides;
    std::string _music;
    int _currentSlideNum = 0;
    float currentSlideTime = 0.0f;
    float _wait = kOpeningWait;
    bool _isInited = false;
    bool _ended = false;
    float _musicVolume = 0.0f;
    // Weak: the music's node goes with its scene when a scene load ends the comic.
    engine::Handle<engine::Node> _musicNode;
    engine::Handle<engine::AudioSource> _audSrc;
};

class ComixController {
  public:
    static constexpr float kSkipButtonDelay = 3.0f;

    // `rootForComix` receives a panel per slide of the comic on screen; null shows
    // nothing (the state is kept all the same).
    explicit ComixController(ui::Widget* rootForComix = nullptr);
    ~ComixController();
    ComixController(const ComixController&) = delete;
    ComixController& operator=(const ComixController&) = delete;

    // Shows comic `comixIndex` (the comic screen, the skip button after 3 s); a comic
    // that does not exist completes at once. Without a controller nothing can be shown
    // and the callback runs at once.
    static void StartShowComix(int comixIndex, std::function<void()> onComixComplete);
    static ComixController* Inst() { return _inst; }
    // The controller, made on first use when the interface has none (headless worlds).
    static ComixController& Ensure();

    // One frame of unscaled time.
    void Update(float unscaledDelta);
    // The skip button: destroys the comic on screen (its end step runs).
    void Skip();
    Comix* Current() const { return _currentComix.get(); }
    bool SkipVisible() const { return _skipVisible; }
    ui::Widget* Root() const { return _rootForComix; }
    // Set by the interface, which then ticks the controller every frame and shows the
    // comic screen; otherwise the world's scene component ticks it.
    static inline bool DrivenByUi = false;
    static inline std::function<void()> ShowComixScreen;
    static inline std::function<void()> HideComixScreen;

  private:
    void Destroy();
    void BuildView();
    void RefreshView();

    ui::Widget* _rootForComix;
    std::unique_ptr<Comix> _currentComix;
    bool _skipVisible = false;
    float _skipTimer = 0.0f;
    static inline ComixController* _inst = nullptr;
    static inline std::unique_ptr<ComixController> _owned;
};

// Shows the story comics when quests change; each ends in the main menu.
class ComixQuestController : public engine::Component {
  public:
    struct Trigger {
        bool onComplete;
        int quest;
        int comix;
    };
    // The comic a quest event shows, or -1.
    static int ComixForCompleted(int quest);
    static int ComixForActivated(int quest);
    // Comics 1, 2 and 3 close a chapter: the story goes on from the world they leave.
    // The others end the story (4 and its epilogue 5) or open it (0).
    static bool ClosesAChapter(int comix) { return comix >= 1 && comix <= 3; }
    // How a story comic ends (the main menu after 0.5 s), told which comic it was; set by
    // the interface.
    static inline std::function<void(int comix)> OnStoryComixEnd;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    std::uint64_t _completeToken = 0;
    std::uint64_t _activateToken = 0;
};

}  // namespace QVTPC
