// Steering over the navigation mesh: turns a walker position and a target into a
// horizontal direction, a route length and points along the route. The mesh answers
// two questions (the nearest walkable point within a radius, the corners of a route
// between two mesh points); everything else is here: snapping points that lie off the
// mesh, a route that begins at the walker and ends at the true target, re-planning at
// most once per interval, dropping passed points and interpolation along the route.
//
// Every on-screen person and animal owns one in its AI, each person's handler one for
// the off-screen walk; the job generator uses the static queries.
#pragma once

#include <vector>

#include "engine/math/Vector3.hpp"
#include "engine/navigation/NavMesh.hpp"

namespace QVTPC {

class PathFinder {
  public:
    // Navigation area mask of walkable ground.
    static constexpr int _areaMask = 1;

    // The navigation queries and the game clock a path finder runs on. The default
    // answers from the active scene's mesh and the engine's game time.
    class IMeshService {
      public:
        virtual ~IMeshService() = default;
        virtual bool SamplePosition(const engine::Vector3& source, engine::NavMeshHit& hit, float maxDistance,
                                    int areaMask);
        virtual bool CalculatePath(const engine::Vector3& from, const engine::Vector3& to, int areaMask,
                                   engine::NavMeshPath& path);
        virtual float GameTime();

      protected:
        // The mesh the default queries use: the active scene's, or nullptr.
        virtual const engine::NavMesh* Mesh();
    };
    // Null puts the default back.
    static void SetMeshService(IMeshService* service);
    static IMeshService& MeshService();

    explicit PathFinder(float updateInterval);

    void Reset();
    void Update(const engine::Vector3& myPos, const engine::Vector3& targetPos);
    void UpdateMyPos(const engine::Vector3& pos);
    void SetTarget(const engine::Vector3& pos);

    engine::Vector3 GetDirection() const { return _direction; }
    float GetDistance() const { return _distance; }
    // The point `dist` along the route from the walker; forces a re-plan (unless the route
    // was planned for the same ends at this same moment).
    engine::Vector3 GetPointOnPath(float dist);
    // Whether there is walkable mesh 3 m behind the walker.
    bool HasBackNavMesh();

    const std::vector<engine::Vector3>& CalculatedPath() const { return _calculatedPath; }
    // What the mesh answered for the route between the snapped ends at the last re-plan.
    engine::NavMeshPathStatus RouteStatus() const { return _routeStatus; }
    const engine::Vector3& AgentPos() const { return _agentPos; }
    const engine::Vector3& TargetPos() const { return _targetPos; }

    static bool HasPath(const engine::Vector3& start, const engine::Vector3& end);
    // The route a re-plan builds: walker, snapped walker, the mesh's corners between the
    // snapped ends (when it finds a route), snapped target, target. Answers the mesh's
    // status for the corners (invalid when it found none).
    static engine::NavMeshPathStatus PlanRoute(const engine::Vector3& from, const engine::Vector3& to,
                                               std::vector<engine::Vector3>& route);
    // The nearest walkable point by a widening search over whole-metre offsets; `pos`
    // itself when none is found (or for a non-finite `pos`).
    static engine::Vector3 GetClosestNavPoint(const engine::Vector3& pos, int dist);
    // The same search; false (and `out` untouched) when no probe finds the mesh.
    static bool TryGetClosestNavPoint(const engine::Vector3& pos, int dist, engine::Vector3& out);
    // The nearest walkable point to a point `radius` away from `center` in a random
    // whole-degree direction; that point itself when none is near.
    static engine::Vector3 RandomPoint(const engine::Vector3& center, float radius);

  private:
    engine::Vector3 _agentPos;
    engine::Vector3 _targetPos;
    engine::Vector3 _direction;
    float _distance = 0.0f;
    float _nextUdateTime = -1.0f;
    float _updateInterval;
    std::vector<engine::Vector3> _calculatedPath;
    engine::NavMeshPathStatus _routeStatus = engine::NavMeshPathStatus::PathInvalid;
    // Whether the route, length and direction are what a re-plan at _planTime of the
    // stored ends gives (set by the change step; any later change step clears it).
    bool _planIsCurrent = false;
    float _planTime = -1.0f;
    // Random headings steering has drawn (each moves the game's random stream).
    unsigned _randomDraws = 0;

    void OnChanged();
    void RePlan();
    void CleanPath();
    void RecalcDistance();
    void RecalcDirection();
};

}  // namespace QVTPC
