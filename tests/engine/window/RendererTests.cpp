// The renderer drawing a real scene into an offscreen GL window, read back pixel by
// pixel; and the window's events reaching the game's input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <SDL2/SDL.h>

#include "engine/input/Input.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/render/EffectDrawList.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/PrimitiveMesh.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/window/GlRenderer.hpp"
#include "engine/window/Screenshot.hpp"
#include "engine/window/Window.hpp"

// Mesa and the window system keep small allocations until exit, some in libraries SDL
// has already unloaded (so no suppression can name them); they are not ours. This
// binary holds only the GL tests, so leak checking is off for it alone, whatever
// ASAN_OPTIONS says. Address and undefined-behaviour checks stay on.
extern "C" int __lsan_is_turned_off() {
    return 1;
}

namespace engine {
namespace {

class OffscreenRender : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.hidden = true;
        o.vsync = false;
        std::string why;
        window_ = Window::Open(o, why);
        ASSERT_TRUE(window_) << why;
        renderer_ = std::make_unique<GlRenderer>();
        settings_.background = {0, 0, 1, 1};
        settings_.fog = false;
        Input::Reset();
    }
    void TearDown() override {
        renderer_.reset();
        window_.reset();
        Input::Reset();
    }

    Image Draw(const Scene& scene) {
        renderer_->BeginFrame(camera_, settings_, kWidth, kHeight);
        renderer_->DrawScene(scene);
        return ReadFrameBuffer(kWidth, kHeight);
    }

    static MeshRenderer* Box(Scene& scene, const Vector3& at, const Color& color) {
        Node* n = scene.CreateNode("Box");
        n->SetPosition(at);
        auto* r = &n->AddComponent<MeshRenderer>();
        r->SetColor(color);
        return r;
    }

    static constexpr int kWidth = 96, kHeight = 64;
    std::unique_ptr<Window> window_;
    std::unique_ptr<GlRenderer> renderer_;
    Camera camera_;  // at the origin looking along +z
    RenderSettings settings_;
};

bool Reddish(const std::uint8_t* p) {
    return p[0] > 100 && p[0] > 3 * p[1] && p[0] > 3 * p[2];
}

TEST_F(OffscreenRender, RedBoxInFrontOnBlueBackground) {
    Scene scene;
    Box(scene, {0, 0, 4}, {1, 0, 0, 1});
    const Image img = Draw(scene);
    ASSERT_EQ(img.width, kWidth);
    const std::uint8_t* centre = img.at(kWidth / 2, kHeight / 2);
    EXPECT_TRUE(Reddish(centre)) << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
    for (auto [x, y] : {std::pair{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}}) {
        const std::uint8_t* c = img.at(x, y);
        EXPECT_EQ(c[0], 0);
        EXPECT_EQ(c[1], 0);
        EXPECT_EQ(c[2], 255) << "corner " << x << "," << y;
    }
    EXPECT_EQ(renderer_->stats().draws, 1);
    EXPECT_EQ(renderer_->stats().triangles, 12);
}

TEST_F(OffscreenRender, OnlyVisibleLooksAreDrawnAndTheNearerOneWins) {
    Scene scene;
    MeshRenderer* far = Box(scene, {0, 0, 8}, {0, 1, 0, 1});
    far->node()->SetLocalScale({8, 8, 1});
    Box(scene, {0, 0, 4}, {1, 0, 0, 1});
    MeshRenderer* hidden = Box(scene, {0, 0, 2}, {1, 1, 1, 1});
    hidden->node()->SetActive(false);
    MeshRenderer* off = Box(scene, {0, 0, 3}, {1, 1, 1, 1});
    off->SetEnabled(false);
    MeshRenderer* behind = Box(scene, {0, 0, -4}, {1, 1, 1, 1});
    (void)behind;

    const Image img = Draw(scene);
    EXPECT_TRUE(Reddish(img.at(kWidth / 2, kHeight / 2))) << "the red box stands before the green one";
    // Left of the red box, the big green one shows.
    const std::uint8_t* side = img.at(kWidth / 2 - 20, kHeight / 2);
    EXPECT_GT(side[1], 100);
    EXPECT_LT(side[0], 50);
    EXPECT_EQ(renderer_->stats().draws, 3) << "inactive and disabled looks are skipped";
}

TEST_F(OffscreenRender, LightAndFogChangeTheColourAsSet) {
    Scene scene;
    Box(scene, {0, 0, 4}, {1, 1, 1, 1});
    // Light straight into the face the camera sees, no ambient: full brightness.
    settings_.ambientLight = Color::black();
    settings_.lightRotation = Quaternion::identity();  // shining along +z, onto the -z face
    settings_.lightColor = {1, 1, 1, 1};
    const std::uint8_t* lit = nullptr;
    Image a = Draw(scene);
    lit = a.at(kWidth / 2, kHeight / 2);
    EXPECT_GT(lit[0], 240);
    // Light from behind: only the (black) ambient remains.
    settings_.lightRotation = Quaternion::Euler(0, 180, 0);
    Image b = Draw(scene);
    EXPECT_LT(b.at(kWidth / 2, kHeight / 2)[0], 10);
    // Dense fog turns the box into the fog colour.
    settings_.fog = true;
    settings_.fogMode = FogMode::Linear;
    settings_.fogStartDistance = 0;
    settings_.fogEndDistance = 1;
    settings_.fogColor = {0, 1, 0, 1};
    Image c = Draw(scene);
    const std::uint8_t* fogged = c.at(kWidth / 2, kHeight / 2);
    EXPECT_GT(fogged[1], 240);
    EXPECT_LT(fogged[0], 10);
}

TEST_F(OffscreenRender, FlatPlanesVertexColoursAndSeeThroughLooks) {
    settings_.ambientLight = Color::black();
    settings_.lightRotation = Quaternion::identity();  // shining along +z
    settings_.lightColor = {1, 1, 1, 1};
    {
        // A plane of no thickness, turned to face the camera and the light, is fully lit.
        Scene scene;
        Node* n = scene.CreateNode("Water");
        n->SetPosition({0, 0, 4});
        n->SetLocalRotation(Quaternion::Euler(90, 0, 0));
        auto& plane = n->AddComponent<MeshRenderer>();
        plane.SetPrimitive(PrimitiveType::Plane);
        plane.SetSize({4, 0, 4});
        const Image img = Draw(scene);
        EXPECT_GT(img.at(kWidth / 2, kHeight / 2)[0], 240);
    }
    {
        // A see-through look listed before a solid one behind it still shows both.
        Scene scene;
        Box(scene, {0, 0, 3}, {0, 1, 0, 0.5f});
        Box(scene, {0, 0, 6}, {1, 0, 0, 1})->node()->SetLocalScale({6, 6, 1});
        const Image img = Draw(scene);
        const std::uint8_t* c = img.at(kWidth / 2, kHeight / 2);
        EXPECT_GT(c[0], 40) << "the solid red box behind (seen through both faces of the glass)";
        EXPECT_GT(c[1], 80) << "the green glass before it";
        EXPECT_LT(c[2], 30);
    }
    {
        // Vertex colours multiply the draw colour.
        MeshData box = PrimitiveMesh::Box();
        box.colors.assign(box.positions.size(), Color{0, 1, 0, 1});
        const GlRenderer::MeshId id = renderer_->Upload(box);
        renderer_->BeginFrame(camera_, settings_, kWidth, kHeight);
        renderer_->DrawMesh(id, Matrix4x4::Translate({0, 0, 4}), Color::white());
        const Image img = ReadFrameBuffer(kWidth, kHeight);
        const std::uint8_t* c = img.at(kWidth / 2, kHeight / 2);
        EXPECT_GT(c[1], 240);
        EXPECT_LT(c[0], 10);
        box.colors.pop_back();
        EXPECT_THROW(renderer_->Upload(box), std::invalid_argument);
        renderer_->Release(id);
    }
}

TEST_F(OffscreenRender, ScreenshotFileIsAPngOfTheFrame) {
    Scene scene;
    Box(scene, {0, 0, 4}, {1, 0, 0, 1});
    const Image img = Draw(scene);
    const auto file = std::filesystem::temp_directory_path() / "skv-render-test.png";
    ASSERT_TRUE(WritePng(img, file));
    EXPECT_GT(std::filesystem::file_size(file), 50u);
    std::filesystem::remove(file);
    EXPECT_FALSE(WritePng(img, "/nonexistent-dir/x.png"));
}

TEST_F(OffscreenRender, WindowEventsReachTheInputAndCloseTheWindow) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_w;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&e);
    ASSERT_TRUE(window_->PumpEvents());
    Input::NewFrame(0.1f);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::W));
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 1);
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_TRUE(Input::GetButton("Fire2"));

    // A widget may swallow presses, never releases: nothing stays held.
    window_->SetEventFilter([](const SDL_Event&) { return true; });
    e = {};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_w;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&e);
    window_->PumpEvents();
    Input::NewFrame(0.1f);
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    window_->SetEventFilter(nullptr);

    e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    EXPECT_FALSE(window_->PumpEvents());
}

// Looking straight down on a lit floor with a box above it, the sun slanting toward +z.
class ShadowRender : public OffscreenRender {
  protected:
    void SetUp() override {
        OffscreenRender::SetUp();
        floor_ = Box(scene_, {0, -0.05f, 0}, {1, 1, 1, 1});
        floor_->node()->SetLocalScale({30, 0.1f, 30});
        Box(scene_, {0, 2.5f, 0}, {1, 1, 1, 1});
        camera_.position = {0, 12, 0};
        camera_.rotation = Quaternion::LookRotation(Vector3::down(), Vector3::forward());
        settings_.ambientLight = {0.2f, 0.2f, 0.2f, 1};
        settings_.lightColor = {1, 1, 1, 1};
        settings_.lightRotation = Quaternion::Euler(60, 0, 0);
        settings_.shadowStrength = 1;
        settings_.shadowDistance = 30;
        settings_.shadowMapSize = 512;
    }
    // The floor's brightness where the box's shadow falls and well beside it.
    std::pair<int, int> FloorAt(const Image& img) {
        auto px = [&](const Vector3& world) {
            const Vector3 v = camera_.WorldToViewport(world, static_cast<float>(kWidth) / kHeight);
            return img.at(static_cast<int>((v.x + 1) / 2 * kWidth), static_cast<int>((1 - v.y) / 2 * kHeight))[0];
        };
        // The box spans heights 2 to 3: 60 degrees down, its shadow lies 1.2 to 1.7 m toward +z.
        return {px({0, 0, 1.45f}), px({3.5f, 0, -3})};
    }
    Image Frame(bool shadowPass) {
        settings_.shadows = shadowPass;
        if (renderer_->BeginShadows(camera_, settings_)) {
            renderer_->DrawSceneShadows(scene_);
            renderer_->EndShadows();
        }
        renderer_->BeginFrame(camera_, settings_, kWidth, kHeight);
        renderer_->DrawScene(scene_);
        return ReadFrameBuffer(kWidth, kHeight);
    }
    Scene scene_;
    MeshRenderer* floor_ = nullptr;
};

TEST_F(ShadowRender, TheSunCastsTheBoxsShadowOnlyWithShadowsOn) {
    const auto [shadeOff, openOff] = FloorAt(Frame(false));
    EXPECT_EQ(renderer_->stats().shadowDraws, 0);
    EXPECT_NEAR(shadeOff, openOff, 3) << "without shadows the floor is lit evenly";
    const auto [shade, open] = FloorAt(Frame(true));
    EXPECT_EQ(renderer_->stats().shadowDraws, 2) << "floor and box drawn into the map";
    EXPECT_LT(shade, open / 2) << "shadow " << shade << ", lit " << open;
    EXPECT_NEAR(open, openOff, 3) << "the floor does not shadow itself";
    // A frame without its own shadow pass has no shadows left over from the last one.
    renderer_->BeginFrame(camera_, settings_, kWidth, kHeight);
    renderer_->DrawScene(scene_);
    const auto [again, openAgain] = FloorAt(ReadFrameBuffer(kWidth, kHeight));
    EXPECT_NEAR(again, openAgain, 3);
}

TEST_F(ShadowRender, NoShadowPassWithTheSunDownOrSeeThroughCasters) {
    settings_.shadows = true;
    settings_.lightRotation = Quaternion::Euler(-30, 0, 0);  // shining upward: below the horizon
    EXPECT_FALSE(renderer_->BeginShadows(camera_, settings_));
    settings_.lightRotation = Quaternion::Euler(60, 0, 0);
    settings_.lightIntensity = 0;
    EXPECT_FALSE(renderer_->BeginShadows(camera_, settings_)) << "no light, nothing to shadow";
    settings_.lightIntensity = 1;
    for (MeshRenderer* r : scene_.roots().back()->GetComponentsInChildren<MeshRenderer>())
        r->SetColor({1, 1, 1, 0.5f});
    const auto [shade, open] = FloorAt(Frame(true));
    EXPECT_EQ(renderer_->stats().shadowDraws, 1) << "a see-through box casts no shadow";
    EXPECT_NEAR(shade, open, 40);
}

TEST_F(OffscreenRender, EffectsAreDrawnOverTheSceneBlendedOrAsLight) {
    Scene scene;
    renderer_->BeginFrame(camera_, settings_, kWidth, kHeight);
    EffectDrawList list;
    Billboard drop;
    drop.position = {0, 0, 4};
    drop.radius = 0.8f;
    drop.color = {1, 0, 0, 1};
    list.particles.push_back(drop);
    // A green triangle on the left, added as light to the blue background.
    const Color green{0, 1, 0, 1};
    list.additive.insert(list.additive.end(), {EffectVertex{{-3, -1, 4}, green}, EffectVertex{{-1.5f, -1, 4}, green},
                                               EffectVertex{{-2.2f, 1, 4}, green}});
    renderer_->DrawEffects(list);
    const Image img = ReadFrameBuffer(kWidth, kHeight);
    EXPECT_TRUE(Reddish(img.at(kWidth / 2, kHeight / 2))) << "a round particle at the centre";
    // The particle is round and soft: the corner of its square shows the background.
    const Vector3 corner = camera_.WorldToViewport({0.75f, 0.75f, 4}, static_cast<float>(kWidth) / kHeight);
    const std::uint8_t* c = img.at(static_cast<int>((corner.x + 1) / 2 * kWidth), static_cast<int>((1 - corner.y) / 2 * kHeight));
    EXPECT_GT(c[2], 200);
    EXPECT_LT(c[0], 60);
    const Vector3 left = camera_.WorldToViewport({-2.2f, -0.3f, 4}, static_cast<float>(kWidth) / kHeight);
    const std::uint8_t* l = img.at(static_cast<int>((left.x + 1) / 2 * kWidth), static_cast<int>((1 - left.y) / 2 * kHeight));
    EXPECT_GT(l[1], 200) << "green added";
    EXPECT_GT(l[2], 200) << "over the blue, which stays";
    EXPECT_EQ(renderer_->stats().draws, 2);
}

TEST(WindowOpen, NoDisplayIsAnErrorNotAnInvisibleWindow) {
    const char* saved[3] = {std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),
                            std::getenv("WAYLAND_DISPLAY")};
    std::string keep[3];
    for (int i = 0; i < 3; ++i)
        if (saved[i]) keep[i] = saved[i];
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string why;
    EXPECT_EQ(Window::Open({}, why), nullptr);
    EXPECT_NE(why.find("no display"), std::string::npos) << why;
    const char* names[3] = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    for (int i = 0; i < 3; ++i)
        if (saved[i]) setenv(names[i], keep[i].c_str(), 1);
}

}  // namespace
}  // namespace engine
