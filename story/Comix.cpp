// The comic player: slides with their fades, the music, chains and the story triggers.
#include "story/Comix.hpp"

#include <algorithm>

#include "core/database/ContentFields.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/HumAIKnowelegeBase.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/audio/Sounds.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/Time.hpp"
#include "environment/AudioSystem.hpp"
#include "ui/base/Widget.hpp"

namespace QVTPC {

using nlohmann::json;
using engine::json::JsonPlace;

// ---- one comic ------------------------------------------------------------------------------

Comix::Comix(int index, const json& tree, const std::string& label) : _index(index) {
    const JsonPlace root{label};
    // The search does not stop at a match, so the last "Comix" component in the list is the one
    // used.
    const json* config = nullptr;
    if (auto c = tree.find("components"); c != tree.end() && c->is_array())
        for (const auto& comp : *c)
            if (comp.is_object() && comp.value("type", std::string()) == "Comix") config = &comp;
    if (!config) engine::json::Fail(root / "components", "a comic template needs a \"Comix\" component");
    const JsonPlace p = root / "components";
    content::CheckKeys(*config, p, {"type", "NextComics", "musicStartPos", "music", "_slides"});
    NextComics = engine::json::Optional<int>(*config, "NextComics", -1, p);
    musicStartPos = engine::json::Optional<float>(*config, "musicStartPos", 0.0f, p);
    // Written as a negated comparison so that NaN fails too; the duration check below does the
    // same.
    if (!(musicStartPos >= 0.0f)) engine::json::Fail(p / "musicStartPos", "must not be negative");
    _music = engine::json::Optional<std::string>(*config, "music", "", p);
    const json& slides = engine::json::RequireArray(*config, "_slides", p);
    for (std::size_t i = 0; i < slides.size(); ++i) {
        const JsonPlace sp = p / "_slides" / i;
        content::CheckKeys(slides[i], sp, {"duration", "text", "picture", "color"});
        Slide s;
        s.duration = engine::json::Optional<float>(slides[i], "duration", 5.0f, sp);
        if (!(s.duration > 0.0f) || s.duration > 600.0f)
            engine::json::Fail(sp / "duration", "a slide lasts more than 0 and at most 600 s");
        s.text = engine::json::Optional<std::string>(slides[i], "text", "", sp);
        s.picture = engine::json::Optional<std::string>(slides[i], "picture", "", sp);
        // Without a "color" the slide keeps the dark default from its declaration.
        if (auto c = slides[i].find("color"); c != slides[i].end()) {
            const engine::Vector3 v = engine::json::As<engine::Vector3>(*c, sp / "color");
            s.color[0] = v.x, s.color[1] = v.y, s.color[2] = v.z;
        }
        _slides.push_back(std::move(s));
    }
}

// Covers a comic destroyed without its end step; the completion callback does not run from here.
Comix::~Comix() {
    StopMusic();
}

void Comix::OnEnable() {
    for (auto& s : _slides) {
        s.active = false;
        s.canvGroup = 0.0f;
    }
}

// Only the lower bound is clamped. Update copes with a number past the last slide, and the slides'
// active flags are left alone.
void Comix::SetSlide(int n) {
    _currentSlideNum = std::max(0, n);
    currentSlideTime = 0.0f;
}

void Comix::StartMusic() {
    // The game's own audio goes quiet while the comic plays its own music.
    baseLogic::Audio::AudioSystem::SetActive(false);
    _musicVolume = 0.0f;
    // The game's audio is already off at this point, even for a comic without music, which is why
    // OnDisable turns it back on unconditionally.
    if (_music.empty()) return;
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    auto clip = engine::Sounds::Get(_music);
    if (!scene || !clip) return;
    engine::Node* node = scene->CreateNode("ComixMusic");
    auto& source = node->AddComponent<engine::AudioSource>();
    source.SetSpatial(false);
    source.SetOutput("Music");
    source.SetClip(clip);
    // Starts silent; Update raises the volume frame by frame.
    source.SetVolume(0.0f);
    source.Play();
    _musicNode = node;
    _audSrc = &source;
}

void Comix::StopMusic() {
    // A node that went with its scene reads as null here.
    if (engine::Node* node = _musicNode.get(); node && node->scene()) node->scene()->Destroy(node);
    // Clearing both handles makes a second call harmless, which matters because OnDisable and the
    // destructor both come through here.
    _musicNode = {};
    _audSrc = {};
}

// Returning false only reports that the comic is over. The controller must then call Destroy,
// which runs the end step.
bool Comix::Update(float dt) {
    if (_ended) return false;
    // Negative and NaN steps count as no time passed.
    if (!(dt >= 0.0f)) dt = 0.0f;
    // The frame that uses up the opening wait starts the music and shows the first slide, but adds
    // nothing to that slide's time. With no slides, the next frame reports the end.
    if (!_isInited) {
        _wait -= dt;
        if (_wait > 0.0f) return true;
        StartMusic();
        if (!_slides.empty()) _slides[static_cast<std::size_t>(std::min<int>(_currentSlideNum, static_cast<int>(_slides.size()) - 1))].active = true;
        _isInited = true;
        return true;
    }
    const int count = static_cast<int>(_slides.size());
    // 1. The music rises to full volume, and falls over the last slide's final seconds.
    const bool lastFading = _currentSlideNum == count - 1 &&
                            currentSlideTime > _slides.back().duration - kMusicFadeOut;
    // With a last slide of 5 s the target drops to 0 once its time passes 3 s. The volume moves by
    // 1 per second, so from full it is silent at about 4 s. An empty slide list never reaches
    // back(), because the slide number is never -1.
    const float target = lastFading ? 0.0f : 1.0f;
    // The min and max stop the volume at the target instead of letting a long frame overshoot it.
    _musicVolume = _musicVolume < target ? std::min(target, _musicVolume + dt) : std::max(target, _musicVolume - dt);
    if (_audSrc) _audSrc->SetVolume(_musicVolume);
    // 2. Every slide shown: the comic is over.
    if (_currentSlideNum >= count) return false;
    // 3. The fade of the slide on screen.
    Slide& s = _slides[static_cast<std::size_t>(_currentSlideNum)];
    currentSlideTime += dt;
    // For a 5 s slide, 0.5 s gives 0.5, 3 s gives 3 and 4.5 s gives 0.5 again. Values above 1, and
    // slightly below 0 on the final frame, are expected here; RefreshView clamps them. A slide of
    // 1 s or less has no fade in and only falls.
    s.canvGroup = currentSlideTime <= s.duration - 1.0f ? currentSlideTime : s.duration - currentSlideTime;
    // 4. On to the next slide.
    if (currentSlideTime > s.duration) {
        s.active = false;
        ++_currentSlideNum;
        if (_currentSlideNum < count) _slides[static_cast<std::size_t>(_currentSlideNum)].active = true;
        // Time beyond the slide's end is dropped, not carried over. After the last slide the
        // number equals the count, and the next Update returns false.
        currentSlideTime = 0.0f;
    }
    return true;
}

// The guard makes the end step run once. The callback is moved along the chain, so it runs only
// after the last comic, or when the next one cannot be shown.
void Comix::OnDisable() {
    if (_ended) return;
    _ended = true;
    StopMusic();
    baseLogic::Audio::AudioSystem::SetActive(true);
    auto done = std::move(_onComixComplete);
    if (NextComics != -1)
        ComixController::StartShowComix(NextComics, std::move(done));
    else if (done)
        done();
}

// ---- the comic screen -----------------------------------------------------------------------

ComixController::ComixController(ui::Widget* rootForComix) : _rootForComix(rootForComix) {
    if (_inst && _owned && _inst == _owned.get()) {
        // The interface's controller takes over from one made for a headless world.
        _currentComix = std::move(_owned->_currentComix);
        // The comic must be moved out first, since the old controller's destructor would end it.
        // That destructor also clears _inst, so _inst is set only afterwards.
        _owned.reset();
    }
    _inst = this;
}

ComixController::~ComixController() {
    // A newer controller may have taken over already, and its registration must survive.
    if (_inst == this) _inst = nullptr;
    if (_currentComix) {
        // Leaving with a comic on screen: its end step still runs, once.
        auto c = std::move(_currentComix);
        // With no callback and no next comic, OnDisable only stops the music and restores the
        // game's audio. Following the chain here would start a comic through a controller that is
        // going away.
        c->_onComixComplete = nullptr;
        c->NextComics = -1;
        c->OnDisable();
    }
}

ComixController& ComixController::Ensure() {
    // The constructor registers itself in _inst, so the dereference below is valid.
    if (!_inst) _owned = std::make_unique<ComixController>(nullptr);
    return *_inst;
}

void ComixController::StartShowComix(int comixIndex, std::function<void()> onComixComplete) {
    ComixController& c = Ensure();
    if (ShowComixScreen) ShowComixScreen();
    c._skipVisible = false;
    c._skipTimer = kSkipButtonDelay;
    // A comic already on screen gives way without running its end.
    if (c._currentComix) {
        c._currentComix->_onComixComplete = nullptr;
        c._currentComix->NextComics = -1;
        c.Destroy();
    }
    const GameDataBase::PrefabRef* ref = GameDataBase::GetComix(comixIndex);
    const json* tree = ref ? ref->Get() : nullptr;
    // An unknown index and an unreadable template both complete at once, so the caller is never
    // left waiting; only the unreadable one is logged.
    if (!tree) {
        if (ref) engine::Debug::LogWarning("Comic " + std::to_string(comixIndex) + " cannot be read; it is skipped");
        if (HideComixScreen) HideComixScreen();
        if (onComixComplete) onComixComplete();
        return;
    }
    std::unique_ptr<Comix> comix;
    try {
        comix = std::make_unique<Comix>(comixIndex, *tree, ref->resource().empty() ? "comic" : ref->resource());
    } catch (const engine::ContentError& e) {
        // A malformed template also completes at once. Its NextComics is not followed, because no
        // comic object exists to read it from.
        engine::Debug::LogError(std::string("Comic ") + std::to_string(comixIndex) + ": " + e.what());
        if (HideComixScreen) HideComixScreen();
        if (onComixComplete) onComixComplete();
        return;
    }
    comix->OnEnable();
    comix->SetSlide(0);
    comix->_onComixComplete = std::move(onComixComplete);
    c._currentComix = std::move(comix);
    // Comes last because BuildView reads the slides from _currentComix.
    c.BuildView();
}

void ComixController::Destroy() {
    if (!_currentComix) return;
    // The comic is moved out before its end step, so a next comic started from OnDisable finds the
    // slot empty and stays in it. The panels are cleared beforehand for the same reason:
    // afterwards they could belong to the new comic.
    auto c = std::move(_currentComix);
    if (_rootForComix) _rootForComix->ClearChildren();
    // The end step may start the next comic of the chain, which becomes current.
    c->OnDisable();
    if (!_currentComix && HideComixScreen) HideComixScreen();
}

// Skips one comic, not the chain: the next one still starts, with its own delay before the skip
// button.
void ComixController::Skip() {
    Destroy();
}

void ComixController::Update(float dt) {
    if (_skipTimer > 0.0f) {
        _skipTimer -= dt;
        if (_skipTimer <= 0.0f) _skipVisible = true;
    }
    if (!_currentComix) return;
    if (!_currentComix->Update(dt)) {
        Destroy();
        // Destroy may already have put the next comic on screen with its view built, so nothing is
        // left to refresh this frame.
        return;
    }
    RefreshView();
}

void ComixController::BuildView() {
    if (!_rootForComix || !_currentComix) return;
    // Panels are added in slide order with nothing in between, because RefreshView pairs children
    // and slides by position.
    _rootForComix->ClearChildren();
    const auto& slides = _currentComix->Slides();
    for (std::size_t i = 0; i < slides.size(); ++i) {
        const auto& s = slides[i];
        ui::Widget& panel = _rootForComix->Add("slide" + std::to_string(i), ui::WidgetKind::Panel).Stretch();
        panel.Color({s.color[0], s.color[1], s.color[2], 1});
        if (!s.picture.empty())
            panel.Add("picture", ui::WidgetKind::Image).Place(0.5f, 0.42f, 0, 0, 900, 420).icon = s.picture;
        if (!s.text.empty())
            panel.Add("text", ui::WidgetKind::Text)
                .Place(0.5f, 0.82f, 0, 0, 1100, 120)
                .Key(s.text)
                .Font(30, ui::UiTextAlign::Center);
    }
    RefreshView();
}

void ComixController::RefreshView() {
    if (!_rootForComix || !_currentComix) return;
    const auto& slides = _currentComix->Slides();
    std::size_t i = 0;
    for (auto& child : _rootForComix->children()) {
        if (i >= slides.size()) break;
        child->active = slides[i].active;
        // Turns the raw fade value into an opacity: 3 becomes 1 and -0.02 becomes 0.
        child->alpha = std::clamp(slides[i].canvGroup, 0.0f, 1.0f);
        ++i;
    }
}

// ---- the story triggers ---------------------------------------------------------------------

namespace {
// Without a player record this answers false, as Active does, so conditions built on them show no
// comic.
bool Completed(int q) {
    auto* p = lookup::FindAs<HumanoidObject>(GlobalSettings::PlayerUniqID);
    return p && p->HumAiKnowelegeBase().IsQuestCompleted(q);
}
bool Active(int q) {
    auto* p = lookup::FindAs<HumanoidObject>(GlobalSettings::PlayerUniqID);
    return p && p->HumAiKnowelegeBase().IsQuestActive(q);
}
void ShowStory(int comix) {
    if (comix < 0) return;
    // One completion can announce several quests (a cascade): the comic it shows plays once.
    if (auto* c = ComixController::Inst(); c && c->Current() && c->Current()->Index() == comix) return;
    // The index is captured by value because the callback runs long after this call. In a chain it
    // still carries the first comic's index.
    ComixController::StartShowComix(comix, [comix] {
        if (ComixQuestController::OnStoryComixEnd)
            ComixQuestController::OnStoryComixEnd(comix);
        else
            engine::Debug::Log("Story comic over: back to the main menu");
    });
}
}  // namespace

// The order of the tests decides. With 28 completed and 34 active, any completion except 35 gives
// comic 5, so finishing 26 at that point gives 5 and not 2.
int ComixQuestController::ComixForCompleted(int quest) {
    if (quest == 35) return 4;
    if (Completed(28) && Active(34)) return 5;
    // The chapter closes when the second of the two is done, not on every later completion.
    if ((quest == 28 || quest == 26) && Completed(28) && Completed(26)) return 2;
    return -1;
}

int ComixQuestController::ComixForActivated(int quest) {
    if (quest == 41) return 3;
    if (quest == 30) return 1;
    return -1;
}

// Quests without a comic yield -1, which ShowStory ignores. The tokens are kept so that OnDisable
// can remove exactly these two subscriptions.
void ComixQuestController::OnEnable() {
    _completeToken = HumAIKnowelegeBase::OnQuestComplete.Subscribe([](int q) { ShowStory(ComixForCompleted(q)); });
    _activateToken = HumAIKnowelegeBase::OnQuestActivate.Subscribe([](int q) { ShowStory(ComixForActivated(q)); });
}

void ComixQuestController::OnDisable() {
    HumAIKnowelegeBase::OnQuestComplete.Unsubscribe(_completeToken);
    HumAIKnowelegeBase::OnQuestActivate.Unsubscribe(_activateToken);
    _completeToken = _activateToken = 0;
}

// Checking DrivenByUi keeps a comic from being ticked twice per frame. Inst is used rather than
// Ensure, so no controller is made until a comic is shown.
void ComixQuestController::Update() {
    // Without an interface (a headless world) the comics run on the world's frames.
    if (!ComixController::DrivenByUi && ComixController::Inst())
        ComixController::Inst()->Update(engine::Time::unscaledDeltaTime());
}

}  // namespace QVTPC
