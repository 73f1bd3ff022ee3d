// Collider components: the shapes a node contributes to its scene's physics world.
// A collider on a node with a Rigidbody becomes part of that body; otherwise it is a
// static collider that follows its node. Triggers never push anything: they report
// bodies entering and leaving them (OnTriggerEnter / OnTriggerExit on both nodes).
// Shape parameters may be changed at any time; the shape is rebuilt when needed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

class btCollisionShape;
class btCollisionObject;
class btStridingMeshInterface;

namespace engine {

class PhysicsWorld;
class Rigidbody;

enum class PhysicMaterialCombine { Average, Minimum, Multiply, Maximum };

// Surface response of a collider. Two touching surfaces combine their values by the
// stronger of their combine modes (Average < Minimum < Multiply < Maximum).
struct PhysicMaterial {
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0.0f;  // 0..1
    PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
    PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;

    static PhysicMaterial FromJson(const nlohmann::json& j);  // throws on bad fields
    bool operator==(const PhysicMaterial&) const = default;
};

// A built Bullet shape with whatever data it points into.
struct ColliderShape {
    ColliderShape();
    ~ColliderShape();
    ColliderShape(ColliderShape&&) noexcept;
    ColliderShape& operator=(ColliderShape&&) noexcept;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btStridingMeshInterface> mesh;
    std::vector<float> heights;
    Vector3 offset;  // shape origin relative to the collider's centre, in world-scaled units
};

class Collider : public Component {
  public:
    Collider();
    ~Collider() override;

    bool isTrigger() const { return _isTrigger; }
    void SetIsTrigger(bool value);
    const PhysicMaterial& material() const { return _material; }
    void SetMaterial(const PhysicMaterial& material);
    // Local offset of the shape from the node's origin.
    const Vector3& center() const { return _center; }
    void SetCenter(const Vector3& center);

    // The body this collider belongs to (its node's Rigidbody), or nullptr when static.
    Rigidbody* attachedRigidbody() const;
    // True while the collider takes part in its scene's physics (enabled on an active node).
    bool inWorld() const { return _world != nullptr; }

    void OnEnable() override;
    void OnDisable() override;
    // Common fields: "isTrigger", "center" [x, y, z], "material" {dynamicFriction,
    // staticFriction, bounciness, frictionCombine, bounceCombine}; then the shape's own.
    void Configure(const nlohmann::json& config) override;

    // The collider's surface as world-space triangles (for navigation mesh builds).
    virtual void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const = 0;
    // Builds the Bullet shape for the node's current world scale.
    virtual ColliderShape CreateShape(const Vector3& scale) const = 0;

  protected:
    virtual void ConfigureShape(const nlohmann::json& config) = 0;
    // Called by setters of shape parameters.
    void ShapeChanged();
    // Local-to-world transform of the collider's centre frame (scale applied to points).
    Vector3 WorldPoint(const Vector3& local) const;

  private:
    friend class PhysicsWorld;
    friend class Rigidbody;

    bool _isTrigger = false;
    PhysicMaterial _material;
    Vector3 _center;

    // Owned by the world while in it.
    PhysicsWorld* _world = nullptr;
    ColliderShape _shape;
    std::unique_ptr<btCollisionObject> _object;  // own object: static or trigger
    Rigidbody* _body = nullptr;                  // the body this collider is attached to
    int _childIndex = -1;                        // index in the body's compound
    Vector3 _builtScale = Vector3::one();
    Vector3 _syncedPosition;
    Quaternion _syncedRotation;
    int _syncedLayer = -1;
};

class BoxCollider : public Collider {
  public:
    const Vector3& size() const { return _size; }
    void SetSize(const Vector3& size);
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    ColliderShape CreateShape(const Vector3& scale) const override;

  protected:
    void ConfigureShape(const nlohmann::json& config) override;  // "size"

  private:
    Vector3 _size = Vector3::one();
};

class SphereCollider : public Collider {
  public:
    float radius() const { return _radius; }
    void SetRadius(float radius);
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    ColliderShape CreateShape(const Vector3& scale) const override;

  protected:
    void ConfigureShape(const nlohmann::json& config) override;  // "radius"

  private:
    float _radius = 0.5f;
};

// Height is the full length including both caps; direction 0, 1, 2 is the x, y, z axis.
class CapsuleCollider : public Collider {
  public:
    float radius() const { return _radius; }
    void SetRadius(float radius);
    float height() const { return _height; }
    void SetHeight(float height);
    int direction() const { return _direction; }
    void SetDirection(int axis);
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    ColliderShape CreateShape(const Vector3& scale) const override;

  protected:
    void ConfigureShape(const nlohmann::json& config) override;  // "radius", "height", "direction"

  private:
    float _radius = 0.5f;
    float _height = 2.0f;
    int _direction = 1;
};

// Triangle mesh in the node's local space. A convex mesh is used as its hull; a concave
// one suits static and kinematic colliders (on a moving body it falls back to its hull).
class MeshCollider : public Collider {
  public:
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> indices);
    const std::vector<Vector3>& vertices() const { return _vertices; }
    const std::vector<int>& indices() const { return _indices; }
    bool convex() const { return _convex; }
    void SetConvex(bool convex);
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    ColliderShape CreateShape(const Vector3& scale) const override;

  protected:
    void ConfigureShape(
        const nlohmann::json& config) override;  // "vertices" [[x,y,z]...], "triangles", "convex"

  private:
    std::vector<Vector3> _vertices;
    std::vector<int> _indices;
    bool _convex = false;
};

// Regular grid of heights: heights[z * columns + x] at (x * spacingX, h, z * spacingZ)
// from the collider's centre frame; the grid starts at its corner, not its middle.
class HeightFieldCollider : public Collider {
  public:
    void SetHeights(int columns, int rows, float spacingX, float spacingZ, std::vector<float> heights);
    int columns() const { return _columns; }
    int rows() const { return _rows; }
    float spacingX() const { return _spacingX; }
    float spacingZ() const { return _spacingZ; }
    const std::vector<float>& heights() const { return _heights; }
    // Height of the grid surface at a world point (bilinear over the two triangles), or
    // nullopt-like false outside the grid.
    bool SampleHeight(float worldX, float worldZ, float& height) const;
    // Whether the sample nearest a world point is bare ground (the terrain's "bare" shapes):
    // no grass grows there. False outside the grid and on a terrain without bare ground.
    bool IsBare(float worldX, float worldZ) const;
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    ColliderShape CreateShape(const Vector3& scale) const override;

  protected:
    // "columns", "rows", "spacing" [x, z] or number, and "heights" (columns × rows numbers),
    // "height" (one flat height) or "terrain" (shaping steps, see TerrainHeights.hpp).
    void ConfigureShape(const nlohmann::json& config) override;

  private:
    int _columns = 2;
    int _rows = 2;
    float _spacingX = 1.0f;
    float _spacingZ = 1.0f;
    std::vector<float> _heights = {0, 0, 0, 0};
    std::vector<std::uint8_t> _bare;  // one flag per sample, empty when nothing is bare
};

}  // namespace engine
