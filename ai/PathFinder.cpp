// Route planning, cleaning, length and steering over the navigation mesh.
#include "ai/PathFinder.hpp"

#include <cmath>

#include "engine/math/Quaternion.hpp"
#include "engine/navigation/NavMesh.hpp"
#include "engine/platform/Random.hpp"
#include "engine/time/Time.hpp"

namespace QVTPC {

namespace {

// A point is "reached" when the walker stands this close to it horizontally.
constexpr float kReachedDistance = 0.1f;
// Search radius around each probe of the widening snap.
constexpr float kSnapRadius = 1.5f;
// The snap search size a re-plan uses at both ends.
constexpr int kPlanSnap = 2;
// A walker whose route length is above this never stands still for want of a direction.
constexpr float kStandStillLength = 0.5f;

PathFinder::IMeshService defaultService;
PathFinder::IMeshService* service = &defaultService;

engine::Vector3 Horizontal(engine::Vector3 v) {
    v.y = 0;
    return v;
}

bool Finite(const engine::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A whole number of degrees from 0 to 358 about the vertical axis, applied to forward.
engine::Vector3 RandomHorizontalDirection() {
    const int degrees = engine::Random::Range(0, 359);
    return engine::Quaternion::Euler(0.0f, static_cast<float>(degrees), 0.0f) * engine::Vector3::forward();
}

}  // namespace

// ---- mesh service ------------------------------------------------------------------

const engine::NavMesh* PathFinder::IMeshService::Mesh() {
    return engine::NavMesh::active();
}

bool PathFinder::IMeshService::SamplePosition(const engine::Vector3& source, engine::NavMeshHit& hit,
                                              float maxDistance, int areaMask) {
    const engine::NavMesh* mesh = Mesh();
    hit = {};
    return mesh && mesh->SamplePosition(source, hit, maxDistance, areaMask);
}

bool PathFinder::IMeshService::CalculatePath(const engine::Vector3& from, const engine::Vector3& to, int areaMask,
                                             engine::NavMeshPath& path) {
    const engine::NavMesh* mesh = Mesh();
    path.ClearCorners();
    return mesh && mesh->CalculatePath(from, to, areaMask, path);
}

float PathFinder::IMeshService::GameTime() {
    return engine::Time::time();
}

void PathFinder::SetMeshService(IMeshService* s) {
    service = s ? s : &defaultService;
}

PathFinder::IMeshService& PathFinder::MeshService() {
    return *service;
}

// ---- instance ----------------------------------------------------------------------

PathFinder::PathFinder(float updateInterval) : _updateInterval(updateInterval) {}

void PathFinder::Reset() {
    _calculatedPath.clear();
    _nextUdateTime = -1.0f;
    _planIsCurrent = false;
}

void PathFinder::Update(const engine::Vector3& myPos, const engine::Vector3& targetPos) {
    _agentPos = myPos;
    _targetPos = targetPos;
    OnChanged();
}

void PathFinder::UpdateMyPos(const engine::Vector3& pos) {
    _agentPos = pos;
    OnChanged();
}

void PathFinder::SetTarget(const engine::Vector3& pos) {
    _targetPos = pos;
    OnChanged();
}

void PathFinder::OnChanged() {
    const float now = service->GameTime();
    const unsigned drawsBefore = _randomDraws;
    bool planned = false;
    if (now > _nextUdateTime) {
        _nextUdateTime = now + _updateInterval;
        RePlan();
        planned = true;
    }
    CleanPath();
    // The route is now exactly what a re-plan of these ends at this moment gives, unless
    // steering drew a random heading (a second plan would draw another).
    _planIsCurrent = planned && _randomDraws == drawsBefore;
    _planTime = now;
}

void PathFinder::RePlan() {
    _routeStatus = PlanRoute(_agentPos, _targetPos, _calculatedPath);
    RecalcDistance();
    RecalcDirection();
}

engine::NavMeshPathStatus PathFinder::PlanRoute(const engine::Vector3& from, const engine::Vector3& to,
                                                std::vector<engine::Vector3>& route) {
    const engine::Vector3 s = GetClosestNavPoint(from, kPlanSnap);
    const engine::Vector3 t = GetClosestNavPoint(to, kPlanSnap);
    route.clear();
    route.push_back(from);
    route.push_back(s);
    static thread_local engine::NavMeshPath path;
    auto status = engine::NavMeshPathStatus::PathInvalid;
    if (Finite(s) && Finite(t) && service->CalculatePath(s, t, _areaMask, path)) {
        route.insert(route.end(), path.corners.begin(), path.corners.end());
        status = path.status;
    }
    route.push_back(t);
    route.push_back(to);
    return status;
}

void PathFinder::RecalcDistance() {
    if (_calculatedPath.empty()) {
        _distance = engine::Vector3::Distance(_agentPos, _targetPos);
        return;
    }
    float d = engine::Vector3::Distance(_agentPos, _calculatedPath.front());
    for (std::size_t i = 1; i < _calculatedPath.size(); ++i)
        d += engine::Vector3::Distance(_calculatedPath[i - 1], _calculatedPath[i]);
    d += engine::Vector3::Distance(_calculatedPath.back(), _targetPos);
    _distance = d;
}

void PathFinder::RecalcDirection() {
    if (_calculatedPath.empty()) return;
    engine::Vector3 offset = Horizontal(_calculatedPath.front() - _agentPos);
    while (_calculatedPath.size() > 1 && offset.normalized() == engine::Vector3::zero()) {
        _calculatedPath.erase(_calculatedPath.begin());
        offset = Horizontal(_calculatedPath.front() - _agentPos);
    }
    _direction = offset.normalized();
    if (_direction == engine::Vector3::zero() && _distance > kStandStillLength) {
        _direction = RandomHorizontalDirection();
        ++_randomDraws;
    }
}

void PathFinder::CleanPath() {
    if (_calculatedPath.size() < 2) return;
    if (Horizontal(_calculatedPath.front() - _agentPos).magnitude() <= kReachedDistance) {
        _calculatedPath.erase(_calculatedPath.begin());
        RecalcDirection();
    }
}

engine::Vector3 PathFinder::GetPointOnPath(float dist) {
    if (!(dist > 0.0f) || _calculatedPath.empty()) return _agentPos;
    // Measured from the walker: the points it has passed are no longer in the route.
    engine::Vector3 result = _calculatedPath.back();
    engine::Vector3 from = _agentPos;
    for (const engine::Vector3& to : _calculatedPath) {
        const float leg = engine::Vector3::Distance(from, to);
        dist -= leg;
        if (dist < 0.0f) {
            result = from + (to - from).normalized() * (dist + leg);
            break;
        }
        if (dist == 0.0f) {
            // Exactly at a corner: that corner, not the end of the route.
            result = to;
            break;
        }
        from = to;
    }
    // The forced re-plan. A route planned for these same ends at this same moment would
    // come out exactly as it is (walkers ask for up to four points in a row after an
    // update that planned), so that plan is not made twice.
    if (!_planIsCurrent || _planTime != service->GameTime()) {
        _nextUdateTime = -1.0f;
        OnChanged();
    }
    return result;
}

bool PathFinder::HasBackNavMesh() {
    engine::NavMeshHit hit;
    const engine::Vector3 behind = _agentPos - _direction * 3.0f;
    return Finite(behind) && service->SamplePosition(behind, hit, 1.0f, _areaMask);
}

// ---- static queries ----------------------------------------------------------------

bool PathFinder::HasPath(const engine::Vector3& start, const engine::Vector3& end) {
    static engine::NavMeshPath emptyNavMeshPath;
    if (!Finite(start) || !Finite(end)) return false;
    // A partial route ends short of `end`: that is no path to it.
    return service->CalculatePath(start, end, _areaMask, emptyNavMeshPath) &&
           emptyNavMeshPath.status == engine::NavMeshPathStatus::PathComplete;
}

engine::Vector3 PathFinder::GetClosestNavPoint(const engine::Vector3& pos, int dist) {
    engine::Vector3 out = pos;
    TryGetClosestNavPoint(pos, dist, out);
    return out;
}

bool PathFinder::TryGetClosestNavPoint(const engine::Vector3& pos, int dist, engine::Vector3& out) {
    if (!Finite(pos)) return false;
    engine::NavMeshHit hit;
    for (int i = 0; i < dist; ++i) {
        for (int x = -i; x <= i; ++x)
            for (int y = -i; y <= i; ++y)
                for (int z = -i; z <= i; ++z) {
                    const engine::Vector3 probe = pos + engine::Vector3(static_cast<float>(x), static_cast<float>(y),
                                                                        static_cast<float>(z));
                    if (service->SamplePosition(probe, hit, kSnapRadius, _areaMask)) {
                        out = hit.position;
                        return true;
                    }
                }
    }
    return false;
}

engine::Vector3 PathFinder::RandomPoint(const engine::Vector3& center, float radius) {
    const engine::Vector3 p = center + RandomHorizontalDirection() * radius;
    if (!Finite(p) || !(radius >= 0.0f)) return p;
    engine::NavMeshHit hit;
    if (service->SamplePosition(p, hit, radius, _areaMask)) return hit.position;
    return p;
}

}  // namespace QVTPC
