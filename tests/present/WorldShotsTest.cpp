// The game's world as its window shows it, run as the player runs it (the skolvaran
// executable under the offscreen video driver, driven by a command script): the seven
// places of the world at noon, the Farm at night, the opening comic, the tutorial's first
// step on the very first start, and the death-match arena. The pictures are written to
// the build folder (world-*.png) and read back to check what must be in each.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kBuild = SKV_BINARY_DIR;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool ok() const { return width > 0 && height > 0; }
    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    }
};

Picture Load(const fs::path& file) {
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 3);
    if (!data) return {};
    p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
    stbi_image_free(data);
    return p;
}

struct Region {
    std::array<double, 3> mean{};
    double spread = 0;  // standard deviation of the brightness
};

// A box given in fractions of the picture.
Region Measure(const Picture& p, double x0, double y0, double x1, double y1) {
    Region r;
    const int ax = static_cast<int>(x0 * p.width), bx = static_cast<int>(x1 * p.width);
    const int ay = static_cast<int>(y0 * p.height), by = static_cast<int>(y1 * p.height);
    double sum = 0, sum2 = 0;
    long n = 0;
    for (int y = ay; y < by; ++y)
        for (int x = ax; x < bx; ++x) {
            const std::uint8_t* c = p.at(x, y);
            for (int k = 0; k < 3; ++k) r.mean[static_cast<std::size_t>(k)] += c[k];
            const double l = (c[0] + c[1] + c[2]) / 3.0;
            sum += l;
            sum2 += l * l;
            ++n;
        }
    if (n == 0) return r;
    for (double& m : r.mean) m /= static_cast<double>(n);
    const double mean = sum / static_cast<double>(n);
    r.spread = std::sqrt(std::max(0.0, sum2 / static_cast<double>(n) - mean * mean));
    return r;
}

double Brightness(const Region& r) { return (r.mean[0] + r.mean[1] + r.mean[2]) / 3.0; }
double Apart(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}
// The mean difference of two pictures of one size, per channel, 0..255.
double Difference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 7) sum += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
    return sum / static_cast<double>((a.rgb.size() + 6) / 7);
}

// The game in its window over a script, in a data folder of its own; every answer it
// printed, one JSON value a line.
std::vector<json> RunGame(const std::string& name, const std::string& script, const std::string& scene) {
    const fs::path dir = kBuild / "world-shots" / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    {
        std::ofstream out(dir / "script.txt");
        out << script;
    }
    std::string cmd = "cd '" + kBuild.string() + "' && SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 '" +
                      (kBuild / "skolvaran").string() + "' --script '" + (dir / "script.txt").string() + "' --data-dir '" +
                      (dir / "data").string() + "' --screenshot '" + (dir / "last.png").string() + "'";
    if (!scene.empty()) cmd += " --scene " + scene;
    cmd += " > '" + (dir / "answers.txt").string() + "' 2> '" + (dir / "log.txt").string() + "'";
    const int status = std::system(cmd.c_str());
    (void)status;  // a refused command makes the exit status 1; the answers tell what happened
    std::vector<json> answers;
    std::ifstream in(dir / "answers.txt");
    std::string line;
    while (std::getline(in, line)) answers.push_back(json::parse(line, nullptr, false));
    return answers;
}

bool Wrote(const std::vector<json>& answers, const std::string& file) {
    for (const json& a : answers)
        if (a.is_object() && a.contains("screenshot") && a["screenshot"] == file) return true;
    return false;
}

struct Place {
    const char* name;
    double x, y, z;
};
const Place kPlaces[] = {
    {"Farm", 0, 0, 0},           {"City", 60, 16, -124},  {"Diriz", -168, 0, -30}, {"Monastir", -70, 20.22, -278},
    {"Hell", -44, -36.059, -127}, {"Tower", 191, 41, -176}, {"Rock", -85, 62, -171},
};

// What every picture of the world must be: not one flat colour, and by day its upper part
// (the sky, or a hall's vault) unlike its lower part (the ground underfoot).
void ExpectAWorld(const Picture& p, const std::string& what, bool byDay = true) {
    ASSERT_TRUE(p.ok()) << what << " was not written";
    EXPECT_LT(fs::file_size(kBuild / ("world-" + what + ".png")), 1u << 20) << what << " is small";
    const Region all = Measure(p, 0, 0, 1, 1);
    EXPECT_GT(all.spread, 6.0) << what << " is blank";
    if (!byDay) return;
    const Region top = Measure(p, 0, 0, 1, 0.2), bottom = Measure(p, 0, 0.75, 1, 1);
    EXPECT_GT(Apart(top.mean, bottom.mean), 30.0) << what << ": the top and the bottom look alike";
}

TEST(WorldShots, TheSevenPlacesAtNoonTheFarmAtNightAndTheOpeningComic) {
    std::ostringstream s;
    s << "new-game\n"
      << "run 3\n"
      << "screen\n"
      << "click bigMessage/continue\n"  // the first quest's story message
      << "run 287\n";  // 08:00 + 4 h of world time
    for (const Place& p : kPlaces) {
        // Through the developer console, as a player would: it finds the nearest ground
        // when a building or the terrain stands on the exact spot.
        s << "console open\n"
          << "console teleportation/To " << p.name << "\n"
          << "console close\n"
          << "run 1.5\n"
          << "screenshot world-" << p.name << ".png\n";
    }
    s << "console close\n"
      << "run 756\n"  // to the night
      << "console open\n"
      << "console teleportation/To Farm\n"
      << "console close\n"
      << "run 1.5\n"
      << "clock\n"
      << "screenshot world-night.png\n"
      << "comix 0\n"
      << "run 2.5\n"
      << "comix\n"
      << "screenshot world-comic.png\n"
      << "run 6\n"
      << "comix\n"
      << "screenshot world-comic-2.png\n";
    const std::vector<json> answers = RunGame("places", s.str(), "scenes/scene3");
    ASSERT_FALSE(answers.empty()) << "the game did not run: see world-shots/places/log.txt";

    std::map<std::string, Picture> shots;
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.name);
        const std::string file = std::string("world-") + p.name + ".png";
        EXPECT_TRUE(Wrote(answers, file));
        shots[p.name] = Load(kBuild / file);
        ExpectAWorld(shots[p.name], p.name);
    }
    // Seven places, seven sights: no two pictures alike.
    for (const Place& a : kPlaces)
        for (const Place& b : kPlaces)
            if (std::string(a.name) < b.name && shots[a.name].ok() && shots[b.name].ok()) {
                EXPECT_GT(Difference(shots[a.name], shots[b.name]), 6.0) << a.name << " looks like " << b.name;
            }

    const Picture night = Load(kBuild / "world-night.png");
    ExpectAWorld(night, "night", false);
    if (night.ok() && shots["Farm"].ok()) {
        EXPECT_LT(Brightness(Measure(night, 0, 0, 1, 1)), 0.6 * Brightness(Measure(shots["Farm"], 0, 0, 1, 1)))
            << "the night is darker than noon";
    }

    // The comic: its slide's colour round a picture of many colours, and the next slide
    // another picture.
    const Picture comic = Load(kBuild / "world-comic.png"), next = Load(kBuild / "world-comic-2.png");
    ASSERT_TRUE(comic.ok());
    ASSERT_TRUE(next.ok());
    const json slides = [] {
        std::ifstream in(std::string(SKV_SOURCE_DIR) + "/content/comics/Opening.json");
        return json::parse(in, nullptr, false)["components"][0]["_slides"];
    }();
    ASSERT_TRUE(slides.is_array() && slides.size() >= 2);
    if (slides[0].contains("color")) {
        const std::array<double, 3> colour{slides[0]["color"][0].get<double>() * 255, slides[0]["color"][1].get<double>() * 255,
                                           slides[0]["color"][2].get<double>() * 255};
        EXPECT_LT(Apart(Measure(comic, 0.01, 0.3, 0.06, 0.7).mean, colour), 45.0) << "the slide's own colour beside the picture";
    }
    const Region picture = Measure(comic, 0.2, 0.15, 0.8, 0.65);
    EXPECT_GT(picture.spread, 12.0) << "a picture, not a plain panel";
    EXPECT_GT(Difference(comic, shots["Farm"]), 20.0) << "the comic covers the world";
    EXPECT_GT(Difference(comic, next), 8.0) << "each slide shows its own picture";
}

TEST(WorldShots, TheTutorialsFirstStepOnTheVeryFirstStart) {
    // A fresh data folder: the start-up opens the tutorial's course; its first hint shows
    // at 4 s.
    const std::vector<json> answers = RunGame("tutorial", "screen\nrun 4.5\ntutorial\nscreenshot world-tutorial.png\n", "");
    ASSERT_FALSE(answers.empty());
    bool inTutorial = false;
    for (const json& a : answers)
        if (a.is_object() && a.contains("tutorialMode")) inTutorial = a["tutorialMode"].get<bool>();
    EXPECT_TRUE(inTutorial) << "the first start is the tutorial";
    ExpectAWorld(Load(kBuild / "world-tutorial.png"), "tutorial");
}

TEST(WorldShots, TheDeathMatchArenaWithItsFirstOpponent) {
    const std::vector<json> answers =
        RunGame("arena", "new-game\narena status\narena start\nrun 7\narena status\nscreenshot world-arena.png\n", "scenes/deathmatch");
    ASSERT_FALSE(answers.empty());
    int spawned = 0;
    for (const json& a : answers)
        if (a.is_object() && a.contains("spawned")) spawned = a["spawned"].get<int>();
    EXPECT_GE(spawned, 1) << "an opponent came in at 5 s";
    const Picture arena = Load(kBuild / "world-arena.png");
    ExpectAWorld(arena, "arena");
}

}  // namespace
