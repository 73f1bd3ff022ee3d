// Tiled Recast build and Detour queries. Tiles are built independently (in parallel
// when allowed) and added in tile order, so the result does not depend on the number
// of workers.
#include "engine/navigation/NavMesh.hpp"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/physics/PhysicsWorld.hpp"
#include "engine/scene/SceneManager.hpp"

namespace engine {

namespace {

constexpr int kQueryNodes = 8192;
constexpr int kMaxPathPolys = 4096;
constexpr int kMaxCorners = 1024;

void Require(bool ok, const char* field, const char* limit) {
    if (!ok)
        throw std::invalid_argument(std::string("navigation mesh setting ") + field + " must be " + limit);
}

unsigned short FilterFlags(int areaMask) {
    return static_cast<unsigned short>(areaMask & 0xffff);
}

int NextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

int Log2(int v) {
    int r = 0;
    while ((1 << r) < v) ++r;
    return r;
}

// Output of one tile build: Detour tile data (owned until handed to the mesh).
struct TileData {
    unsigned char* data = nullptr;
    int size = 0;
    int polys = 0;
    std::string error;
};

struct RecastBuffers {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~RecastBuffers() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

class TileBuilder {
  public:
    TileBuilder(const NavMeshGeometry& geo, const NavMeshBuildSettings& s, const float* origin)
        : _geo(geo), _s(s) {
        std::memset(&_cfg, 0, sizeof(_cfg));
        _cfg.cs = s.cellSize;
        _cfg.ch = s.cellHeight;
        _cfg.walkableSlopeAngle = s.agentMaxSlope;
        _cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
        _cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
        _cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
        _cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / s.cellSize);
        _cfg.maxSimplificationError = s.maxSimplificationError;
        _cfg.minRegionArea = static_cast<int>(s.minRegionArea * s.minRegionArea);
        _cfg.mergeRegionArea = static_cast<int>(s.mergeRegionArea * s.mergeRegionArea);
        _cfg.maxVertsPerPoly = s.maxVertsPerPoly;
        _cfg.tileSize = s.tileSize;
        _cfg.borderSize = _cfg.walkableRadius + 3;
        _cfg.width = _cfg.tileSize + _cfg.borderSize * 2;
        _cfg.height = _cfg.tileSize + _cfg.borderSize * 2;
        _cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : s.cellSize * s.detailSampleDistance;
        _cfg.detailSampleMaxError = s.cellHeight * s.detailSampleMaxError;
        rcVcopy(_origin, origin);
        _walkableCos = std::cos(s.agentMaxSlope / 180.0f * static_cast<float>(M_PI));
    }

    float tileWorld() const { return _cfg.tileSize * _cfg.cs; }
    float borderWorld() const { return _cfg.borderSize * _cfg.cs; }

    // Area to rasterize for a triangle: Recast area (index + 1) when flat enough, else 0 (blocking).
    unsigned char RecastArea(int tri) const {
        const std::uint8_t area = _geo.areas()[tri];
        if (area == NavMeshGeometry::kNotWalkable) return RC_NULL_AREA;
        const float* v = _geo.vertices().data();
        const int* t = &_geo.triangles()[tri * 3];
        Vector3 a(v[t[0] * 3], v[t[0] * 3 + 1], v[t[0] * 3 + 2]);
        Vector3 b(v[t[1] * 3], v[t[1] * 3 + 1], v[t[1] * 3 + 2]);
        Vector3 c(v[t[2] * 3], v[t[2] * 3 + 1], v[t[2] * 3 + 2]);
        Vector3 n = Vector3::Cross(b - a, c - a).normalized();
        // Winding varies between sources; a face is walkable when either side faces up enough.
        return std::fabs(n.y) > _walkableCos ? static_cast<unsigned char>(area + 1) : RC_NULL_AREA;
    }

    TileData Build(int tx, int ty, const std::vector<int>& tris, float minY, float maxY) const {
        TileData out;
        if (tris.empty()) return out;
        rcContext ctx(false);
        rcConfig cfg = _cfg;
        cfg.bmin[0] = _origin[0] + tx * tileWorld() - borderWorld();
        cfg.bmin[1] = minY;
        cfg.bmin[2] = _origin[2] + ty * tileWorld() - borderWorld();
        cfg.bmax[0] = _origin[0] + (tx + 1) * tileWorld() + borderWorld();
        cfg.bmax[1] = maxY;
        cfg.bmax[2] = _origin[2] + (ty + 1) * tileWorld() + borderWorld();

        RecastBuffers b;
        b.solid = rcAllocHeightfield();
        if (!b.solid ||
            !rcCreateHeightfield(&ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
            out.error = "heightfield";
            return out;
        }
        std::vector<int> indices;
        std::vector<unsigned char> areas;
        indices.reserve(tris.size() * 3);
        areas.reserve(tris.size());
        for (int t : tris) {
            indices.insert(indices.end(), &_geo.triangles()[t * 3], &_geo.triangles()[t * 3] + 3);
            areas.push_back(RecastArea(t));
        }
        if (!rcRasterizeTriangles(&ctx, _geo.vertices().data(), _geo.vertexCount(), indices.data(),
                                  areas.data(), static_cast<int>(tris.size()), *b.solid, cfg.walkableClimb)) {
            out.error = "rasterization";
            return out;
        }
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *b.solid);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *b.solid);

        b.chf = rcAllocCompactHeightfield();
        if (!b.chf ||
            !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.chf)) {
            out.error = "compact heightfield";
            return out;
        }
        rcFreeHeightField(b.solid);
        b.solid = nullptr;
        // Before erosion, so that walkers also keep their radius away from deep water.
        for (const NavMeshGeometry::Volume& vol : _geo.unwalkableVolumes()) {
            const float lo[3] = {vol.min.x, vol.min.y, vol.min.z}, hi[3] = {vol.max.x, vol.max.y, vol.max.z};
            rcMarkBoxArea(&ctx, lo, hi, RC_NULL_AREA, *b.chf);
        }
        if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *b.chf) || !rcBuildDistanceField(&ctx, *b.chf) ||
            !rcBuildRegions(&ctx, *b.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
            out.error = "regions";
            return out;
        }
        b.cset = rcAllocContourSet();
        if (!b.cset || !rcBuildContours(&ctx, *b.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.cset)) {
            out.error = "contours";
            return out;
        }
        if (b.cset->nconts == 0) return out;
        b.pmesh = rcAllocPolyMesh();
        if (!b.pmesh || !rcBuildPolyMesh(&ctx, *b.cset, cfg.maxVertsPerPoly, *b.pmesh)) {
            out.error = "polygon mesh";
            return out;
        }
        b.dmesh = rcAllocPolyMeshDetail();
        if (!b.dmesh || !rcBuildPolyMeshDetail(&ctx, *b.pmesh, *b.chf, cfg.detailSampleDist,
                                               cfg.detailSampleMaxError, *b.dmesh)) {
            out.error = "detail mesh";
            return out;
        }
        if (b.pmesh->npolys == 0) return out;
        if (b.pmesh->nverts >= 0xffff) {
            out.error = "too many vertices in one tile (use smaller tiles)";
            return out;
        }
        // Recast area (index + 1) back to the area index; the polygon flag is the area's mask bit.
        for (int i = 0; i < b.pmesh->npolys; ++i) {
            const unsigned char a = static_cast<unsigned char>(b.pmesh->areas[i] - 1);
            b.pmesh->areas[i] = a;
            b.pmesh->flags[i] = static_cast<unsigned short>(1u << a);
        }

        dtNavMeshCreateParams p;
        std::memset(&p, 0, sizeof(p));
        p.verts = b.pmesh->verts;
        p.vertCount = b.pmesh->nverts;
        p.polys = b.pmesh->polys;
        p.polyAreas = b.pmesh->areas;
        p.polyFlags = b.pmesh->flags;
        p.polyCount = b.pmesh->npolys;
        p.nvp = b.pmesh->nvp;
        p.detailMeshes = b.dmesh->meshes;
        p.detailVerts = b.dmesh->verts;
        p.detailVertsCount = b.dmesh->nverts;
        p.detailTris = b.dmesh->tris;
        p.detailTriCount = b.dmesh->ntris;
        p.walkableHeight = _s.agentHeight;
        p.walkableRadius = _s.agentRadius;
        p.walkableClimb = _s.agentClimb;
        p.tileX = tx;
        p.tileY = ty;
        p.tileLayer = 0;
        rcVcopy(p.bmin, b.pmesh->bmin);
        rcVcopy(p.bmax, b.pmesh->bmax);
        p.cs = cfg.cs;
        p.ch = cfg.ch;
        p.buildBvTree = true;
        if (!dtCreateNavMeshData(&p, &out.data, &out.size)) {
            out.error = "tile data";
            return out;
        }
        out.polys = b.pmesh->npolys;
        return out;
    }

  private:
    const NavMeshGeometry& _geo;
    const NavMeshBuildSettings& _s;
    rcConfig _cfg;
    float _origin[3];
    float _walkableCos;
};

}  // namespace

void NavMeshBuildSettings::Validate() const {
    auto finite = [](float v) { return std::isfinite(v); };
    Require(finite(cellSize) && cellSize > 0.0f, "cellSize", "> 0");
    Require(finite(cellHeight) && cellHeight > 0.0f, "cellHeight", "> 0");
    Require(finite(agentRadius) && agentRadius >= 0.0f, "agentRadius", ">= 0");
    Require(finite(agentHeight) && agentHeight >= 3.0f * cellHeight, "agentHeight", ">= 3 cell heights");
    Require(finite(agentClimb) && agentClimb >= 0.0f, "agentClimb", ">= 0");
    Require(finite(agentMaxSlope) && agentMaxSlope >= 0.0f && agentMaxSlope < 90.0f, "agentMaxSlope",
            "in [0, 90)");
    Require(tileSize >= 16 && tileSize <= 1024, "tileSize", "in [16, 1024]");
    Require(finite(minRegionArea) && minRegionArea >= 0.0f, "minRegionArea", ">= 0");
    Require(finite(mergeRegionArea) && mergeRegionArea >= 0.0f, "mergeRegionArea", ">= 0");
    Require(finite(maxEdgeLength) && maxEdgeLength >= 0.0f, "maxEdgeLength", ">= 0");
    Require(finite(maxSimplificationError) && maxSimplificationError >= 0.0f, "maxSimplificationError",
            ">= 0");
    Require(maxVertsPerPoly >= 3 && maxVertsPerPoly <= DT_VERTS_PER_POLYGON, "maxVertsPerPoly", "in [3, 6]");
    Require(finite(detailSampleDistance) && (detailSampleDistance == 0.0f || detailSampleDistance >= 0.9f),
            "detailSampleDistance", "0 or >= 0.9");
    Require(finite(detailSampleMaxError) && detailSampleMaxError >= 0.0f, "detailSampleMaxError", ">= 0");
    Require(maxThreads >= 0, "maxThreads", ">= 0");
    Require(finite(maxWaterDepth) && maxWaterDepth >= 0.0f, "maxWaterDepth", ">= 0");
    // Voxel columns are 16-bit in Recast's compact heightfield.
    Require(agentHeight / cellHeight < 0xffff && agentClimb / cellHeight < 0xffff, "cellHeight",
            "large enough for the agent");
}

float NavMeshPath::length() const {
    float sum = 0.0f;
    for (std::size_t i = 1; i < corners.size(); ++i) sum += Vector3::Distance(corners[i - 1], corners[i]);
    return sum;
}

NavMesh& NavMesh::Of(Scene& scene) {
    if (NavMesh* m = scene.GetSystem<NavMesh>()) return *m;
    return scene.AddSystem<NavMesh>();
}

NavMesh* NavMesh::active() {
    Scene* s = SceneManager::GetActiveScene();
    return s ? s->GetSystem<NavMesh>() : nullptr;
}

void NavMesh::BuildFromScene(Scene& scene, const NavMeshBuildSettings& settings, int walkableLayers,
                             int waterLayers) {
    settings.Validate();
    PhysicsWorld& world = PhysicsWorld::Of(scene);
    world.SyncTransforms();
    NavMeshGeometry geometry;
    geometry.AddStaticColliders(world, walkableLayers, waterLayers, settings.maxWaterDepth);
    Build(geometry, settings);
}

NavMesh::NavMesh() : _mesh(nullptr, dtFreeNavMesh), _query(nullptr, dtFreeNavMeshQuery) {}
NavMesh::~NavMesh() = default;

void NavMesh::Clear() {
    _query.reset();
    _mesh.reset();
    _tileCount = 0;
    _polyCount = 0;
}

void NavMesh::Build(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings) {
    settings.Validate();
    Clear();
    _settings = settings;
    if (geometry.empty()) return;

    const Vector3 bmin = geometry.boundsMin(), bmax = geometry.boundsMax();
    const float origin[3] = {bmin.x, bmin.y, bmin.z};
    TileBuilder builder(geometry, _settings, origin);
    const float tw = builder.tileWorld();
    const int tilesX = std::max(1, static_cast<int>(std::ceil((bmax.x - bmin.x) / tw)));
    const int tilesZ = std::max(1, static_cast<int>(std::ceil((bmax.z - bmin.z) / tw)));
    const int tileBits = Log2(NextPow2(tilesX * tilesZ));
    if (tileBits > 14)
        throw std::invalid_argument("navigation mesh has too many tiles (" + std::to_string(tilesX * tilesZ) +
                                    "): raise tileSize or cellSize");
    const int polyBits = 22 - tileBits;

    // Bucket triangles into every tile whose bordered bounds their xz box touches.
    std::vector<std::vector<int>> buckets(static_cast<std::size_t>(tilesX) * tilesZ);
    const float border = builder.borderWorld();
    const float* v = geometry.vertices().data();
    const int* tri = geometry.triangles().data();
    bool anyWalkable = false;
    for (int t = 0; t < geometry.triangleCount(); ++t) {
        if (geometry.areas()[t] != NavMeshGeometry::kNotWalkable) anyWalkable = true;
        float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
        for (int k = 0; k < 3; ++k) {
            const float* p = v + tri[t * 3 + k] * 3;
            minX = std::min(minX, p[0]);
            maxX = std::max(maxX, p[0]);
            minZ = std::min(minZ, p[2]);
            maxZ = std::max(maxZ, p[2]);
        }
        const int x0 = std::clamp(static_cast<int>(std::floor((minX - border - bmin.x) / tw)), 0, tilesX - 1);
        const int x1 = std::clamp(static_cast<int>(std::floor((maxX + border - bmin.x) / tw)), 0, tilesX - 1);
        const int z0 = std::clamp(static_cast<int>(std::floor((minZ - border - bmin.z) / tw)), 0, tilesZ - 1);
        const int z1 = std::clamp(static_cast<int>(std::floor((maxZ + border - bmin.z) / tw)), 0, tilesZ - 1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) buckets[static_cast<std::size_t>(z) * tilesX + x].push_back(t);
    }
    if (!anyWalkable) return;

    std::vector<TileData> tiles(buckets.size());
    unsigned workers = settings.maxThreads > 0
                           ? static_cast<unsigned>(settings.maxThreads)
                           : std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    workers = std::min<unsigned>(workers, static_cast<unsigned>(tiles.size()));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < tiles.size(); i = next++) {
            const int x = static_cast<int>(i % tilesX), z = static_cast<int>(i / tilesX);
            tiles[i] = builder.Build(x, z, buckets[i], bmin.y - 1.0f, bmax.y + _settings.agentHeight);
        }
    };
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);
        for (auto& th : pool) th.join();
    }

    auto freeAll = [&tiles] {
        for (auto& t : tiles) {
            dtFree(t.data);
            t.data = nullptr;
        }
    };
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (!tiles[i].error.empty()) {
            std::string msg = "navigation mesh tile " + std::to_string(i) + " failed: " + tiles[i].error;
            freeAll();
            throw std::runtime_error(msg);
        }
        if (tiles[i].polys >= (1 << polyBits)) {
            freeAll();
            throw std::runtime_error("navigation mesh tile has too many polygons: lower tileSize");
        }
    }

    dtNavMesh* mesh = dtAllocNavMesh();
    if (!mesh) {
        freeAll();
        throw std::runtime_error("navigation mesh allocation failed");
    }
    _mesh.reset(mesh);
    dtNavMeshParams params;
    std::memset(&params, 0, sizeof(params));
    rcVcopy(params.orig, origin);
    params.tileWidth = tw;
    params.tileHeight = tw;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << polyBits;
    if (dtStatusFailed(mesh->init(&params))) {
        freeAll();
        Clear();
        throw std::runtime_error("navigation mesh initialisation failed");
    }
    for (auto& t : tiles) {
        if (!t.data) continue;
        if (dtStatusFailed(mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            freeAll();
            Clear();
            throw std::runtime_error("navigation mesh tile could not be added");
        }
        t.data = nullptr;  // owned by the mesh now
        ++_tileCount;
        _polyCount += t.polys;
    }
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    if (!query || dtStatusFailed(query->init(mesh, kQueryNodes))) {
        dtFreeNavMeshQuery(query);
        Clear();
        throw std::runtime_error("navigation query initialisation failed");
    }
    _query.reset(query);
}

bool NavMesh::SamplePosition(const Vector3& source, NavMeshHit& hit, float maxDistance, int areaMask) const {
    hit = NavMeshHit{};
    if (!_query || !(maxDistance >= 0.0f) || !std::isfinite(source.x) || !std::isfinite(source.y) ||
        !std::isfinite(source.z))
        return false;
    dtQueryFilter filter;
    filter.setIncludeFlags(FilterFlags(areaMask));
    const float center[3] = {source.x, source.y, source.z};
    const float r = std::min(maxDistance, 1e6f);
    const float extents[3] = {r, r, r};
    dtPolyRef ref = 0;
    float nearest[3];
    // Success with a zero reference means nothing was in range.
    if (dtStatusFailed(_query->findNearestPoly(center, extents, &filter, &ref, nearest)) || ref == 0)
        return false;
    const Vector3 p(nearest[0], nearest[1], nearest[2]);
    const float d = Vector3::Distance(p, source);
    if (d > maxDistance) return false;
    unsigned short flags = 0;
    _mesh->getPolyFlags(ref, &flags);
    hit.position = p;
    hit.distance = d;
    hit.mask = flags;
    hit.hit = true;
    return true;
}

bool NavMesh::CalculatePath(const Vector3& from, const Vector3& to, int areaMask, NavMeshPath& path) const {
    path.ClearCorners();
    if (!_query) return false;
    dtQueryFilter filter;
    filter.setIncludeFlags(FilterFlags(areaMask));
    const float h = std::max(_settings.agentRadius, _settings.cellSize) * 2.0f;
    const float extents[3] = {h, _settings.agentHeight, h};
    const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    if (dtStatusFailed(_query->findNearestPoly(a, extents, &filter, &startRef, start)) || startRef == 0)
        return false;
    if (dtStatusFailed(_query->findNearestPoly(b, extents, &filter, &endRef, end)) || endRef == 0)
        return false;

    std::vector<dtPolyRef> polys(kMaxPathPolys);
    int npolys = 0;
    const dtStatus st =
        _query->findPath(startRef, endRef, start, end, &filter, polys.data(), &npolys, kMaxPathPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    bool partial = polys[npolys - 1] != endRef || dtStatusDetail(st, DT_PARTIAL_RESULT);
    if (partial) {
        // Stop at the point of the last reachable polygon nearest to the target.
        float closest[3];
        if (dtStatusSucceed(_query->closestPointOnPoly(polys[npolys - 1], b, closest, nullptr)))
            rcVcopy(end, closest);
    }
    std::vector<float> corners(kMaxCorners * 3);
    int ncorners = 0;
    const dtStatus sst = _query->findStraightPath(start, end, polys.data(), npolys, corners.data(), nullptr,
                                                  nullptr, &ncorners, kMaxCorners);
    if (dtStatusFailed(sst) || ncorners == 0) return false;
    if (dtStatusDetail(sst, DT_BUFFER_TOO_SMALL)) partial = true;
    path.corners.reserve(ncorners);
    for (int i = 0; i < ncorners; ++i)
        path.corners.emplace_back(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

}  // namespace engine

// ---- the mesh cache ----------------------------------------------------------------------
//
// File: "SKVNAVM1", u32 format, u64 content key, the mesh parameters, u32 tile count, then
// per tile an i32 size and its Detour data, and last an FNV-1a 64 checksum of everything
// before it. Numbers are stored as this machine lays them out; a file from another build
// fails its key or checksum and is simply rebuilt.

namespace engine {
namespace {

constexpr char kCacheMagic[8] = {'S', 'K', 'V', 'N', 'A', 'V', 'M', '1'};
constexpr std::uint32_t kCacheFormat = 1;
// A world's mesh is a few megabytes; anything far larger is no file of ours.
constexpr std::uintmax_t kCacheMaxBytes = 1ull << 30;

struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void Add(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    template <typename T>
    void Value(const T& v) {
        Add(&v, sizeof(v));
    }
};

class Writer {
  public:
    template <typename T>
    void Value(const T& v) {
        Bytes(&v, sizeof(v));
    }
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    std::vector<std::uint8_t> out;
};

class Reader {
  public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    template <typename T>
    bool Value(T& v) {
        if (n_ - at_ < sizeof(T)) return false;
        std::memcpy(&v, p_ + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    const std::uint8_t* Take(std::size_t n) {
        if (n_ - at_ < n) return nullptr;
        const std::uint8_t* r = p_ + at_;
        at_ += n;
        return r;
    }
    bool AtEnd() const { return at_ == n_; }

  private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

// The size Detour's builder gives a tile of this header's counts; a tile of another size
// (or with impossible counts) is damaged.
bool TileLayoutFits(const unsigned char* data, int size) {
    if (size < static_cast<int>(sizeof(dtMeshHeader))) return false;
    dtMeshHeader h;
    std::memcpy(&h, data, sizeof(h));
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return false;
    const int counts[] = {h.vertCount, h.polyCount, h.maxLinkCount, h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount, h.offMeshConCount};
    for (int c : counts)
        if (c < 0 || c > (1 << 24)) return false;
    auto align = [](std::int64_t x) { return (x + 3) & ~std::int64_t{3}; };
    const std::int64_t expected = align(sizeof(dtMeshHeader)) + align(std::int64_t{12} * h.vertCount) +
                                  align(std::int64_t{sizeof(dtPoly)} * h.polyCount) +
                                  align(std::int64_t{sizeof(dtLink)} * h.maxLinkCount) +
                                  align(std::int64_t{sizeof(dtPolyDetail)} * h.detailMeshCount) +
                                  align(std::int64_t{12} * h.detailVertCount) + align(std::int64_t{4} * h.detailTriCount) +
                                  align(std::int64_t{sizeof(dtBVNode)} * h.bvNodeCount) +
                                  align(std::int64_t{sizeof(dtOffMeshConnection)} * h.offMeshConCount);
    return expected == size;
}

}  // namespace

std::uint64_t NavMesh::ContentKey(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings) {
    Fnv f;
    f.Value(kCacheFormat);
    f.Value(DT_NAVMESH_VERSION);
    // Every setting but the worker count shapes the mesh.
    const float s[] = {settings.agentRadius,   settings.agentHeight,      settings.agentClimb,
                       settings.agentMaxSlope, settings.cellSize,         settings.cellHeight,
                       settings.minRegionArea, settings.mergeRegionArea,  settings.maxEdgeLength,
                       settings.maxSimplificationError, settings.detailSampleDistance,
                       settings.detailSampleMaxError, settings.maxWaterDepth};
    f.Add(s, sizeof(s));
    f.Value(settings.tileSize);
    f.Value(settings.maxVertsPerPoly);
    const std::uint64_t n[] = {geometry.vertices().size(), geometry.triangles().size(), geometry.areas().size(),
                               geometry.unwalkableVolumes().size()};
    f.Add(n, sizeof(n));
    f.Add(geometry.vertices().data(), geometry.vertices().size() * sizeof(float));
    f.Add(geometry.triangles().data(), geometry.triangles().size() * sizeof(int));
    f.Add(geometry.areas().data(), geometry.areas().size());
    for (const auto& v : geometry.unwalkableVolumes()) {
        const float b[] = {v.min.x, v.min.y, v.min.z, v.max.x, v.max.y, v.max.z};
        f.Add(b, sizeof(b));
    }
    return f.h;
}

bool NavMesh::SaveCache(const std::filesystem::path& file, std::uint64_t key) const {
    Writer w;
    w.Bytes(kCacheMagic, sizeof(kCacheMagic));
    w.Value(kCacheFormat);
    w.Value(key);
    dtNavMeshParams params{};
    std::uint32_t tiles = 0;
    const dtNavMesh* mesh = _mesh.get();
    if (mesh) {
        params = *mesh->getParams();
        for (int i = 0; i < mesh->getMaxTiles(); ++i) {
            const dtMeshTile* t = mesh->getTile(i);
            if (t && t->header && t->dataSize > 0) ++tiles;
        }
    }
    w.Value(params.orig);
    w.Value(params.tileWidth);
    w.Value(params.tileHeight);
    w.Value(params.maxTiles);
    w.Value(params.maxPolys);
    w.Value(tiles);
    for (int i = 0; mesh && i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh->getTile(i);
        if (!t || !t->header || t->dataSize <= 0) continue;
        w.Value(t->dataSize);
        w.Bytes(t->data, static_cast<std::size_t>(t->dataSize));
    }
    Fnv f;
    f.Add(w.out.data(), w.out.size());
    w.Value(f.h);
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // A temporary of this process's own, renamed over the file: a reader sees the old
    // file or the whole new one, and two games writing at once never mix their bytes.
    const std::string temp = file.string() + "." + std::to_string(::getpid()) + ".tmp";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(w.out.data()), static_cast<std::streamsize>(w.out.size()));
    out.close();
    if (!out) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

bool NavMesh::LoadCache(const std::filesystem::path& file, std::uint64_t key, const NavMeshBuildSettings& settings,
                        std::string* why) {
    auto fail = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return fail("no cache file");
    if (size > kCacheMaxBytes) return fail("the cache file is too large");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    {
        std::ifstream in(file, std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size())) return fail("the cache file could not be read");
    }
    if (bytes.size() < sizeof(kCacheMagic) + sizeof(std::uint64_t)) return fail("the cache file is cut short");
    Fnv f;
    f.Add(bytes.data(), bytes.size() - sizeof(std::uint64_t));
    std::uint64_t stored = 0;
    std::memcpy(&stored, bytes.data() + bytes.size() - sizeof(stored), sizeof(stored));
    Reader r(bytes.data(), bytes.size() - sizeof(stored));
    const std::uint8_t* magic = r.Take(sizeof(kCacheMagic));
    if (!magic || std::memcmp(magic, kCacheMagic, sizeof(kCacheMagic)) != 0) return fail("not a mesh cache file");
    std::uint32_t format = 0;
    std::uint64_t fileKey = 0;
    if (!r.Value(format) || format != kCacheFormat) return fail("another cache format");
    if (!r.Value(fileKey) || fileKey != key) return fail("made from other content");
    if (stored != f.h) return fail("the cache file is damaged (checksum)");
    dtNavMeshParams params{};
    std::uint32_t tiles = 0;
    if (!r.Value(params.orig) || !r.Value(params.tileWidth) || !r.Value(params.tileHeight) ||
        !r.Value(params.maxTiles) || !r.Value(params.maxPolys) || !r.Value(tiles))
        return fail("the cache file is cut short");
    if (params.maxTiles <= 0 || params.maxTiles > (1 << 14) || params.maxPolys <= 0 || tiles > static_cast<std::uint32_t>(params.maxTiles) ||
        !(params.tileWidth > 0) || !(params.tileHeight > 0))
        return fail("the cache file's mesh parameters are impossible");
    std::vector<std::pair<const std::uint8_t*, int>> blobs;
    int polys = 0;
    for (std::uint32_t i = 0; i < tiles; ++i) {
        int n = 0;
        if (!r.Value(n) || n <= 0) return fail("the cache file is cut short");
        const std::uint8_t* data = r.Take(static_cast<std::size_t>(n));
        if (!data) return fail("the cache file is cut short");
        if (!TileLayoutFits(data, n)) return fail("a tile of the cache file is damaged");
        dtMeshHeader h;
        std::memcpy(&h, data, sizeof(h));
        polys += h.polyCount;
        blobs.emplace_back(data, n);
    }
    if (!r.AtEnd()) return fail("the cache file has bytes after its mesh");

    std::unique_ptr<dtNavMesh, void (*)(dtNavMesh*)> mesh(dtAllocNavMesh(), dtFreeNavMesh);
    if (!mesh || dtStatusFailed(mesh->init(&params))) return fail("the cached mesh could not be set up");
    for (const auto& [data, n] : blobs) {
        auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<std::size_t>(n), DT_ALLOC_PERM));
        if (!copy) return fail("out of memory");
        std::memcpy(copy, data, static_cast<std::size_t>(n));
        if (dtStatusFailed(mesh->addTile(copy, n, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(copy);
            return fail("a tile of the cache file could not be added");
        }
    }
    std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> query(dtAllocNavMeshQuery(), dtFreeNavMeshQuery);
    if (!query || dtStatusFailed(query->init(mesh.get(), kQueryNodes))) return fail("the cached mesh could not be queried");
    Clear();
    _settings = settings;
    _mesh = std::move(mesh);
    _query = std::move(query);
    _tileCount = static_cast<int>(blobs.size());
    _polyCount = polys;
    return true;
}

NavMesh::CacheUse NavMesh::BuildCached(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings,
                                       const std::filesystem::path& file) {
    settings.Validate();
    const std::uint64_t key = ContentKey(geometry, settings);
    if (LoadCache(file, key, settings)) return CacheUse::loaded;
    Build(geometry, settings);
    SaveCache(file, key);
    return CacheUse::built;
}

NavMesh::CacheUse NavMesh::BuildFromSceneCached(Scene& scene, const NavMeshBuildSettings& settings,
                                                int walkableLayers, int waterLayers,
                                                const std::filesystem::path& file) {
    settings.Validate();
    PhysicsWorld& world = PhysicsWorld::Of(scene);
    world.SyncTransforms();
    NavMeshGeometry geometry;
    geometry.AddStaticColliders(world, walkableLayers, waterLayers, settings.maxWaterDepth);
    return BuildCached(geometry, settings, file);
}

}  // namespace engine
