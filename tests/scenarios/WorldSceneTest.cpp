// The game's world (scene 3), built once for the file with its interface: it starts without
// errors and keeps running; the ground command answers what stands at a point of the land;
// the developer console's teleports put the player on the ground of each of the seven
// places; spawn points lie on the navigation mesh, every place is reached on foot from the
// Farm (the Rock by its ledges), and no two records start on top of each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/database/GameDataBase.hpp"
#include "core/records/InteractiveObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/ObjectCreator.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/navigation/NavMesh.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/ObjectsReplenisher.hpp"
#include "simulation/Traps.hpp"
#include "tests/support/ScopedDataDir.hpp"
#include "ui/GameUI.hpp"

using namespace QVTPC;
using engine::Vector3;
using nlohmann::json;

namespace {

struct Place {
    const char* name;  // also the area file under World
    Vector3 pos;
};
// The developer console's seven places.
const Place kPlaces[] = {
    {"Farm", {0, 0, 0}},          {"City", {60, 16, -124}},      {"Diriz", {-168, 0, -30}},
    {"Monastir", {-70, 20.22f, -278}}, {"Hell", {-44, -36.059f, -127}}, {"Tower", {191, 41, -176}},
    {"Rock", {-85, 62, -171}},
};
// The foot of the Rock's ledges, where the path from the Monastir ends.
const Vector3 kLedgeFoot{-85, 50, -192};

std::string Num(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

Vector3 Vec(const json& a) {
    return {a[0].get<float>(), a[1].get<float>(), a[2].get<float>()};
}

}  // namespace

class WorldSceneTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new skvtest::ScopedDataDir("world");
        GameplaySettings::ResetOptionCache();
        engine::PlayerPrefs::SetInt("TutorialComplited", 1);
        game = new HeadlessGame(RegisterAllCommandFamilies, HeadlessGame::kWorldScene);
        ui = new GameUI(*game);
        start = new json(game->Execute("new-game"));
        // Where things stand or lie as the world begins: beings, chests, beds, items not carried.
        atStart = new std::vector<std::pair<int, Vector3>>;
        for (const InteractiveObject* r : TPCObjectsManager::GetAll<InteractiveObject>(true)) {
            if (const auto* t = dynamic_cast<const TakebleObject*>(r); t && t->TakedBy() >= 0) continue;
            atStart->emplace_back(r->UniqID(), r->Position());
        }
        // The story's first message comes up once the player stands; close it as a player would.
        for (int i = 0; i < 10 && GameDataBase::GetMessage(0); ++i) {
            ui->Settle();
            if (ui->bigMessage().IsShown()) {
                game->Execute("click bigMessage/continue");
                break;
            }
            game->Execute("run 0.5");
        }
    }
    static void TearDownTestSuite() {
        delete ui;
        delete game;
        ui = nullptr;
        game = nullptr;
        TPCObjectsManager::Reset();
        ObjectsHandlers::RemoveAll();
        GameplaySettings::ResetOptionCache();
        delete start;
        delete atStart;
        delete dir;
    }
    static json Cmd(const std::string& line) { return game->Execute(line); }
    static json Ok(const std::string& line) {
        json a = game->Execute(line);
        EXPECT_FALSE(a.contains("error")) << line << " -> " << a.dump();
        return a;
    }
    static engine::Scene& Scene() { return *game->scene(); }
    static const engine::NavMesh& Mesh() { return engine::NavMesh::Of(Scene()); }

    // Nearest point of the mesh within 2 m of a point; false when none.
    static bool OnMesh(const Vector3& p, Vector3* at = nullptr) {
        engine::NavMeshHit hit;
        if (!Mesh().SamplePosition(p, hit, 2.0f, engine::NavMesh::kAllAreas)) return false;
        if (at) *at = hit.position;
        return true;
    }

    static inline skvtest::ScopedDataDir* dir = nullptr;
    static inline HeadlessGame* game = nullptr;
    static inline GameUI* ui = nullptr;
    static inline json* start = nullptr;
    static inline std::vector<std::pair<int, Vector3>>* atStart = nullptr;
};

TEST_F(WorldSceneTest, StartsWithoutErrorsAndKeepsRunning) {
    ASSERT_FALSE(start->contains("error")) << start->dump();
    EXPECT_EQ(game->worldSceneName(), HeadlessGame::kWorldScene);
    for (const std::string& e : game->startErrors()) ADD_FAILURE() << "logged while building the world: " << e;
    LoggedErrors logged;
    Ok("run 5");
    for (const std::string& e : logged.Take()) ADD_FAILURE() << "logged while the world ran: " << e;
    EXPECT_NE(TPCObjectsManager::Get(0), nullptr) << "the player";
    EXPECT_GT(Mesh().polygonCount(), 1000) << "the mesh covers the land";
}

TEST_F(WorldSceneTest, GroundAnswersTerrainTopWaterAndMeshOrRefuses) {
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.name);
        // Beside the centre (a building may stand on it) the plateau is open ground.
        const json g = Ok("ground " + Num(p.pos.x + 6) + " " + Num(p.pos.z + 6));
        EXPECT_NEAR(g["terrain"].get<float>(), p.pos.y, 0.01f);
        EXPECT_GE(g["top"].get<float>(), g["terrain"].get<float>() - 1e-3f);
        EXPECT_TRUE(g["water"].is_null()) << g.dump();
    }
    // The lake beside Diriz: water over a basin, no walkable mesh under deep water.
    const json lake = Ok("ground -178 -92");
    ASSERT_TRUE(lake["water"].is_number()) << lake.dump();
    EXPECT_GT(lake["water"].get<float>() - lake["terrain"].get<float>(), 2.0f);
    EXPECT_FALSE(lake["navMesh"]["covered"].get<bool>());
    // The ledges under the Rock: the top there is a ledge standing above the terrain.
    const json ledge = Ok("ground -85 -185.25");
    EXPECT_FALSE(ledge["onTerrain"].get<bool>()) << ledge.dump();
    EXPECT_NEAR(ledge["top"].get<float>(), 59.0f, 0.05f);
    EXPECT_NE(ledge["topNode"].get<std::string>().find("Ledge3"), std::string::npos) << ledge.dump();
    EXPECT_LT(ledge["terrain"].get<float>(), 55.0f);
    // A road through the open land is on the mesh.
    const json road = Ok("ground 14 -72");
    EXPECT_TRUE(road["navMesh"]["covered"].get<bool>()) << road.dump();

    for (const char* bad : {"ground 1000 0", "ground 0 -400", "ground nan 0", "ground 0x10 0", "ground 1e40 0",
                            "ground 5", "ground 1 2 3", "ground - 0"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(Cmd(bad).contains("error"));
    }
    const json outside = Cmd("ground 1000 0");
    EXPECT_NE(outside["error"].get<std::string>().find("outside the land (x -220 to 230, z -320 to 30)"),
              std::string::npos)
        << outside.dump();
}

// Grass grows on the open meadows only: never on a road, in the river's or the lake's bed,
// on the lava, on the floor of Hell's pit and halls, or inside a house.
TEST_F(WorldSceneTest, GrassGrowsOnMeadowsNotOnRoadsWaterLavaHellOrFloors) {
    struct Case {
        const char* what;
        float x, z;
        bool grass;
    };
    const Case cases[] = {
        {"the meadow south of the Farm", 20, 25, true},
        {"the meadow between the Farm and Diriz", -80, 5, true},
        {"the Farm road", 14, -72, false},
        {"the Diriz road", -110, -26, false},
        {"the ravine road down into Hell", -92, -141, false},
        {"Hell's floor before the warden's hall", -44, -137, false},
        {"the warden's hall", -44, -149, false},
        {"the lava", -16, -166, false},
        {"the lake", -178, -92, false},
        {"the river", -157, -185, false},
        {"the Diriz elder's house", -180, -30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json g = Ok("ground " + Num(c.x) + " " + Num(c.z));
        ASSERT_TRUE(g.contains("grass")) << g.dump();
        EXPECT_EQ(g["grass"].get<bool>(), c.grass) << g.dump();
    }
}

// The river's legs are tilted along their flow: a swimmer left alone drifts downstream. The
// lake and the river have shore waves and foam worked out; the lava beside Hell's floor kills.
TEST_F(WorldSceneTest, TheRiverCarriesASwimmerAndTheLavaKills) {
    const json water = Ok("water");
    EXPECT_GT(water["shorePoints"].get<int>(), 0) << water.dump();
    EXPECT_GT(water["foamPoints"].get<int>(), 0) << water.dump();

    // The fifth leg runs from (-155, -199) to (-158, -170), its surface from 2.6 to 1.6 m.
    const json surface = Ok("ground -156 -190");
    ASSERT_TRUE(surface["water"].is_number()) << surface.dump();
    Ok("teleport 0 -156 " + Num(surface["water"].get<float>() - 0.5f) + " -190");
    Ok("run 3");
    const json swum = Ok("pos 0");
    EXPECT_TRUE(swum["surface"] == "onWater" || swum["surface"] == "underWater") << swum.dump();
    EXPECT_GT(swum["pos"][2].get<float>() + 190.0f, 1.5f) << "carried downstream: " << swum.dump();

    // A boar dropped into the lava pool dies; the pool is no ground to walk.
    const json lava = Ok("ground -16 -166");
    ASSERT_TRUE(lava["water"].is_number()) << lava.dump();
    EXPECT_FALSE(lava["navMesh"]["covered"].get<bool>()) << lava.dump();
    // Bodies exist near the player only: the player watches from the edge of Hell's floor.
    Ok("teleport 0 -29 -36.059 -148");
    Ok("run 1");
    const int boar = Ok("spawn 3000 -16 " + Num(lava["water"].get<float>() + 1.0f) + " -166")["id"].get<int>();
    Ok("run 4");
    auto* life = TPCObjectsManager::GetAs<LifeObject>(boar);
    ASSERT_NE(life, nullptr);
    EXPECT_TRUE(life->IsDead()) << Cmd("pos " + std::to_string(boar)).dump();
    engine::Node* pool = Scene().Find("Land/Lava");
    ASSERT_NE(pool, nullptr);
    const auto& killed = pool->GetComponent<KillerTrigger>()->Killed;
    EXPECT_NE(std::find(killed.begin(), killed.end(), boar), killed.end()) << "the lava took it";
}

TEST_F(WorldSceneTest, ConsoleTeleportsPutThePlayerOnTheGroundOfEachPlace) {
    if (!Cmd("console")["open"].get<bool>()) Ok("console open");
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.name);
        const json press = Ok(std::string("console teleportation/To ") + p.name);
        ASSERT_TRUE(press.contains("result")) << press.dump();
        EXPECT_TRUE(press["result"].value("exact", false)) << "the place is open ground: " << press.dump();
        Ok("run 3");
        const json at = Ok("pos 0");
        const Vector3 pos = Vec(at["pos"]);
        EXPECT_EQ(at["surface"], "onGround") << at.dump();
        EXPECT_NEAR(pos.y, p.pos.y, 0.3f) << "standing, not falling: " << at.dump();
        EXPECT_LT(std::hypot(pos.x - p.pos.x, pos.z - p.pos.z), 1.0f) << "not sliding off: " << at.dump();
        // Head room: nothing solid over the player's head.
        engine::RaycastHit hit;
        EXPECT_FALSE(engine::PhysicsWorld::Of(Scene()).Raycast(pos + Vector3(0, 0.3f, 0), Vector3(0, 1, 0), hit, 1.6f,
                                                               1 << 0, engine::QueryTriggerInteraction::Ignore))
            << "inside geometry under " << (hit.node ? hit.node->path() : "");
    }
    Ok("console close");
}

// People or creatures live at every place. Each area's records come from its own file; a
// place whose file holds no records yet has nobody to find.
TEST_F(WorldSceneTest, EveryPlaceHasPeopleOrCreaturesNearby) {
    std::vector<std::string> empty;
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.name);
        engine::Node* area = Scene().Find(std::string("World/") + p.name);
        ASSERT_NE(area, nullptr) << "the area's template";
        if (area->GetComponentsInChildren<ObjectCreator>(true).empty()) {
            empty.push_back(p.name);
            continue;
        }
        int near = 0;
        for (LifeObject* life : TPCObjectsManager::GetAll<LifeObject>(true))
            if (life->UniqID() != GlobalSettings::PlayerUniqID && !life->IsDead() &&
                Vector3::Distance(life->Position(), p.pos) < 45.0f)
                ++near;
        EXPECT_GT(near, 0) << "nobody within 45 m";
    }
    if (!empty.empty()) {
        std::string names;
        for (const auto& n : empty) names += " " + n;
        GTEST_SKIP() << "areas without records yet:" << names;
    }
}

// A spawn point stands on something (not buried in a hill, not floating) and the mesh lies
// within its radius, which is where its spawns are put.
TEST_F(WorldSceneTest, EverySpawnPointStandsOnTheGroundWithTheMeshInReach) {
    std::vector<ObjectsReplenisher*> points;
    for (const auto& root : Scene().roots())
        for (ObjectsReplenisher* r : root->GetComponentsInChildren<ObjectsReplenisher>(true)) points.push_back(r);
    ASSERT_FALSE(points.empty());
    const auto& physics = engine::PhysicsWorld::Of(Scene());
    for (ObjectsReplenisher* point : points) {
        const Vector3 p = point->node()->position();
        SCOPED_TRACE(testing::Message() << point->node()->path() << " at " << p.x << ", " << p.y << ", " << p.z);
        engine::RaycastHit hit;
        EXPECT_TRUE(physics.Raycast(p + Vector3(0, 1, 0), Vector3(0, -1, 0), hit, 2.5f, 1 << 0,
                                    engine::QueryTriggerInteraction::Ignore))
            << "no ground within 1.5 m under it (ground at "
            << Ok("ground " + Num(p.x) + " " + Num(p.z))["terrain"].get<float>() << ")";
        engine::NavMeshHit near;
        EXPECT_TRUE(Mesh().SamplePosition(p, near, point->Radius(), engine::NavMesh::kAllAreas))
            << "no mesh within its radius " << point->Radius();
    }
}

TEST_F(WorldSceneTest, EveryPlaceIsReachedOnFootFromTheFarm) {
    const Vector3 farm = kPlaces[0].pos;
    auto route = [](const Vector3& from, const Vector3& to) {
        engine::NavMeshPath path;
        Vector3 a, b;
        EXPECT_TRUE(OnMesh(from, &a));
        EXPECT_TRUE(OnMesh(to, &b));
        Mesh().CalculatePath(a, b, engine::NavMesh::kAllAreas, path);
        return path;
    };
    for (const Place& p : kPlaces) {
        if (std::string(p.name) == "Farm" || std::string(p.name) == "Rock") continue;
        SCOPED_TRACE(p.name);
        const engine::NavMeshPath path = route(farm, p.pos);
        EXPECT_EQ(path.status, engine::NavMeshPathStatus::PathComplete);
        ASSERT_FALSE(path.corners.empty());
        EXPECT_LT(Vector3::Distance(path.corners.back(), p.pos), 1.0f);
    }
    // So are the land's clearings of the wild places: the camp, the ring, the caves, a field.
    for (const Vector3& clearing : {Vector3(136, 0, -146), Vector3(-130, 0, -192), Vector3(-150, 0, -120),
                                    Vector3(198, 0, -226), Vector3(62, 0, 12)}) {
        SCOPED_TRACE(testing::Message() << "clearing at " << clearing.x << ", " << clearing.z);
        const engine::NavMeshPath path = route(farm, clearing);
        EXPECT_EQ(path.status, engine::NavMeshPathStatus::PathComplete);
    }
    // The Rock is climbed: the path ends at the foot of its ledges, and from there each
    // ledge is a 3 m step up to the next until its top.
    const engine::NavMeshPath toLedges = route(farm, kLedgeFoot);
    EXPECT_EQ(toLedges.status, engine::NavMeshPathStatus::PathComplete);
    const engine::NavMeshPath up = route(kLedgeFoot, kPlaces[6].pos);
    EXPECT_NE(up.status, engine::NavMeshPathStatus::PathComplete) << "the Rock's top is no walk";
    float below = Ok("ground " + Num(kLedgeFoot.x) + " " + Num(kLedgeFoot.z))["top"].get<float>();
    for (int k = 0; k < 4; ++k) {
        const float z = -188.25f + 1.5f * static_cast<float>(k);
        const float top = Ok("ground " + Num(kLedgeFoot.x) + " " + Num(z))["top"].get<float>();
        EXPECT_NEAR(top - below, 3.0f, 0.05f) << "a ledge a jump reaches at z " << z;
        below = top;
    }
    EXPECT_NEAR(below, kPlaces[6].pos.y, 0.05f) << "the last ledge is level with the top";
}

// The Rock's ledges are climbed as any ledge is: jump at each and hold forward.
TEST_F(WorldSceneTest, TheRockIsClimbedByItsLedges) {
    Ok("teleport 0 " + Num(kLedgeFoot.x) + " " + Num(kLedgeFoot.y + 0.05f) + " -191");
    Ok("run 1");
    Ok("steer 0 0 0.6 0.8 0 0 1");
    bool grabbed = false;
    json at;
    for (int i = 0; i < 40; ++i) {
        Ok("run 0.25");
        at = Ok("pos 0");
        grabbed = grabbed || at["surface"] == "onConerClimb";
        if (at["surface"] == "onGround" && at["pos"][1].get<float>() > kPlaces[6].pos.y - 0.3f) break;
    }
    Ok("steer 0 off");
    Ok("run 1");
    at = Ok("pos 0");
    EXPECT_TRUE(grabbed) << "the climb went over ledges";
    EXPECT_EQ(at["surface"], "onGround") << at.dump();
    EXPECT_NEAR(at["pos"][1].get<float>(), kPlaces[6].pos.y, 0.3f) << "on the Rock's top: " << at.dump();
}

TEST_F(WorldSceneTest, NoTwoRecordsStartOnTopOfEachOther) {
    ASSERT_GT(atStart->size(), 0u);
    const auto& placed = *atStart;
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            const Vector3& p = placed[i].second;
            EXPECT_GE(Vector3::Distance(p, placed[j].second), 0.3f)
                << "records " << placed[i].first << " and " << placed[j].first << " at " << p.x << ", " << p.y << ", "
                << p.z;
        }
}
