// Collider shapes, their configuration from content and their triangle surfaces.
#include "engine/physics/Collider.hpp"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/physics/PhysicsWorld.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/physics/TerrainHeights.hpp"
#include "engine/platform/Log.hpp"
#include "engine/scene/Node.hpp"

namespace engine {

namespace {

// Bullet hands every triangle of the grid cells under a box to the narrow phase, even
// those wholly above or below it; a body hovering over the ground (a character's capsule
// starts half a metre above its feet) then pays a convex test per triangle each step.
// This grid passes on only the triangles whose height range meets the box.
class CulledHeightfieldShape : public btHeightfieldTerrainShape {
  public:
    using btHeightfieldTerrainShape::btHeightfieldTerrainShape;

    // Lets Bullet walk the grid cells as usual but puts a filter between it and the real callback.
    // The box and the triangles are both in the shape's local space, so their y values compare
    // directly.
    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override {
        struct Cull : btTriangleCallback {
            btTriangleCallback* inner;
            btScalar lo, hi;
            void processTriangle(btVector3* t, int part, int index) override {
                const btScalar mn = std::min({t[0].y(), t[1].y(), t[2].y()});
                const btScalar mx = std::max({t[0].y(), t[1].y(), t[2].y()});
                // Touching counts as meeting. For a box from y 2 to 3, a triangle reaching up to
                // 1.9 is dropped and one reaching exactly 2 is passed on.
                if (mx < lo || mn > hi) return;
                inner->processTriangle(t, part, index);
            }
        } cull;
        cull.inner = callback;
        cull.lo = aabbMin.y();
        cull.hi = aabbMax.y();
        btHeightfieldTerrainShape::processAllTriangles(&cull, aabbMin, aabbMax);
    }
};

Vector3 ReadVector3(const nlohmann::json& j, const char* field) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
        throw std::invalid_argument(std::string("\"") + field + "\" must be an array of three numbers");
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// A missing field gives def, while a field of the wrong type throws. Callers pass the current
// value as def when an absent field should leave the setting alone.
float ReadFloat(const nlohmann::json& config, const char* field, float def) {
    auto it = config.find(field);
    if (it == config.end()) return def;
    if (!it->is_number()) throw std::invalid_argument(std::string("\"") + field + "\" must be a number");
    return it->get<float>();
}

// Names are matched exactly, including case. An unknown name and a value that is not a string end
// in the same exception.
PhysicMaterialCombine ReadCombine(const nlohmann::json& j, const char* field, PhysicMaterialCombine def) {
    auto it = j.find(field);
    if (it == j.end()) return def;
    if (it->is_string()) {
        const std::string s = it->get<std::string>();
        if (s == "Average") return PhysicMaterialCombine::Average;
        if (s == "Minimum") return PhysicMaterialCombine::Minimum;
        if (s == "Multiply") return PhysicMaterialCombine::Multiply;
        if (s == "Maximum") return PhysicMaterialCombine::Maximum;
    }
    throw std::invalid_argument(std::string("\"") + field +
                                "\" must be Average, Minimum, Multiply or Maximum");
}

// Written as a negated comparison so that NaN fails too; infinity is caught by the second test.
void RequirePositive(float v, const char* what) {
    if (!(v > 0.0f) || !std::isfinite(v))
        throw std::invalid_argument(std::string(what) + " must be positive");
}

// Appends a box centred on the local origin as 8 corners and 12 triangles. toWorld places each
// corner, so half must be in local units, without the node's scale.
void AppendBox(const Vector3& half, const std::function<Vector3(const Vector3&)>& toWorld,
               std::vector<Vector3>& vertices, std::vector<int>& indices) {
    // The lists may already hold other surfaces, so the new indices are shifted by the number of
    // vertices present before.
    const int base = static_cast<int>(vertices.size());
    // The bits of i choose the signs of x, y and z. Corner 5 is binary 101: positive x, negative
    // y, positive z.
    for (int i = 0; i < 8; ++i)
        vertices.push_back(
            toWorld({(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z}));
    // In each triangle a, b, c the cross product (b - a) x (c - a) points out of the box. Keep
    // that order when editing the table, or some faces will turn inward.
    static const int faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (int f : faces) indices.push_back(base + f);
}

}  // namespace

// Starts from a default material, so fields missing from the JSON get the defaults and not the
// values of the collider's previous material.
PhysicMaterial PhysicMaterial::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("\"material\" must be an object");
    PhysicMaterial m;
    m.dynamicFriction = ReadFloat(j, "dynamicFriction", m.dynamicFriction);
    m.staticFriction = ReadFloat(j, "staticFriction", m.staticFriction);
    m.bounciness = ReadFloat(j, "bounciness", m.bounciness);
    m.frictionCombine = ReadCombine(j, "frictionCombine", m.frictionCombine);
    m.bounceCombine = ReadCombine(j, "bounceCombine", m.bounceCombine);
    if (m.dynamicFriction < 0 || m.staticFriction < 0) throw std::invalid_argument("friction must be >= 0");
    if (m.bounciness < 0 || m.bounciness > 1) throw std::invalid_argument("\"bounciness\" must be in [0, 1]");
    return m;
}

// Defined here, where the Bullet headers are included, because destroying the owned Bullet shape
// needs its complete type.
ColliderShape::ColliderShape() = default;
ColliderShape::~ColliderShape() = default;
ColliderShape::ColliderShape(ColliderShape&&) noexcept = default;
ColliderShape& ColliderShape::operator=(ColliderShape&&) noexcept = default;

Collider::Collider() = default;

// By now the derived collider is already destroyed, so the removal must not depend on virtual
// functions such as CreateShape.
Collider::~Collider() {
    if (_world) _world->RemoveCollider(*this);
}

// Without a scene there is no physics world to join, and the collider stays unregistered.
void Collider::OnEnable() {
    if (Scene* s = scene()) PhysicsWorld::Of(*s).AddCollider(*this);
}

void Collider::OnDisable() {
    if (_world) _world->RemoveCollider(*this);
}

// Takes the collider out of its world and puts it back, which is how changed settings reach the
// simulation. Outside a world there is nothing to refresh; the new settings wait until the
// collider is added.
void Collider::ShapeChanged() {
    if (!_world) return;
    // Kept in a local so that the second call still has the world even if removal clears _world.
    PhysicsWorld* w = _world;
    w->RemoveCollider(*this);
    w->AddCollider(*this);
}

void Collider::SetIsTrigger(bool value) {
    // An unchanged value returns early and spares the world a removal and an insertion.
    if (_isTrigger == value) return;
    _isTrigger = value;
    ShapeChanged();
}

void Collider::SetMaterial(const PhysicMaterial& material) {
    _material = material;
    ShapeChanged();
}

void Collider::SetCenter(const Vector3& center) {
    _center = center;
    ShapeChanged();
}

// The body already assigned to this collider wins. Otherwise only the collider's own node is
// searched, not its parents, and a collider without a node gives null.
Rigidbody* Collider::attachedRigidbody() const {
    if (_body) return _body;
    return node() ? node()->GetComponent<Rigidbody>() : nullptr;
}

// Reads the settings common to all colliders, then lets the concrete type read its own, and
// refreshes the world once at the end. Absent common fields keep their current values.
void Collider::Configure(const nlohmann::json& config) {
    if (auto it = config.find("isTrigger"); it != config.end()) {
        if (!it->is_boolean()) throw std::invalid_argument("\"isTrigger\" must be true or false");
        _isTrigger = it->get<bool>();
    }
    if (auto it = config.find("center"); it != config.end()) _center = ReadVector3(*it, "center");
    if (auto it = config.find("material"); it != config.end()) _material = PhysicMaterial::FromJson(*it);
    ConfigureShape(config);
    ShapeChanged();
}

// Adds the centre before scaling and rotating, so the centre is in local units. With local (1, 0,
// 0), centre (0, 1, 0), scale 2, no rotation and the node at (10, 0, 0), the result is (12, 2, 0).
// Without a node, only the centre is added.
Vector3 Collider::WorldPoint(const Vector3& local) const {
    const Node* n = node();
    if (!n) return local + _center;
    return n->position() + n->rotation() * Vector3::Scale(local + _center, n->lossyScale());
}

// ---- box ----------------------------------------------------------------------------

void BoxCollider::SetSize(const Vector3& size) {
    // All three sides are checked before the size is stored, so a rejected size leaves the box as
    // it was.
    RequirePositive(size.x, "box size");
    RequirePositive(size.y, "box size");
    RequirePositive(size.z, "box size");
    _size = size;
    ShapeChanged();
}

void BoxCollider::ConfigureShape(const nlohmann::json& config) {
    if (auto it = config.find("size"); it != config.end()) {
        // Read into a local and checked first, so _size changes only when the whole vector is
        // acceptable.
        Vector3 s = ReadVector3(*it, "size");
        RequirePositive(s.x, "\"size\"");
        RequirePositive(s.y, "\"size\"");
        RequirePositive(s.z, "\"size\"");
        _size = s;
    }
}

// Bullet takes half extents, while _size is the full size. Mirrored axes have a negative scale,
// hence the absolute values: size (2, 4, 6) with scale (1, -1, 1) gives half extents (1, 2, 3).
ColliderShape BoxCollider::CreateShape(const Vector3& scale) const {
    ColliderShape out;
    const Vector3 half = Vector3::Scale(_size, scale) * 0.5f;
    out.shape =
        std::make_unique<btBoxShape>(btVector3(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)));
    return out;
}

// Passes the unscaled half size, because WorldPoint applies the node's scale; scaling here as well
// would apply it twice.
void BoxCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    AppendBox(
        _size * 0.5f, [this](const Vector3& p) { return WorldPoint(p); }, vertices, indices);
}

// ---- sphere --------------------------------------------------------------------------

void SphereCollider::SetRadius(float radius) {
    RequirePositive(radius, "sphere radius");
    _radius = radius;
    ShapeChanged();
}

void SphereCollider::ConfigureShape(const nlohmann::json& config) {
    _radius = ReadFloat(config, "radius", _radius);
    RequirePositive(_radius, "\"radius\"");
}

ColliderShape SphereCollider::CreateShape(const Vector3& scale) const {
    ColliderShape out;
    const float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    out.shape = std::make_unique<btSphereShape>(_radius * s);
    return out;
}

void SphereCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    // Its bounding box is close enough for walkable-area purposes.
    AppendBox(
        Vector3::one() * _radius, [this](const Vector3& p) { return WorldPoint(p); }, vertices, indices);
}

// ---- capsule -------------------------------------------------------------------------

void CapsuleCollider::SetRadius(float radius) {
    RequirePositive(radius, "capsule radius");
    _radius = radius;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    RequirePositive(height, "capsule height");
    _height = height;
    ShapeChanged();
}

// The axis is 0 for x, 1 for y and 2 for z. CreateShape picks the Bullet class from it and
// AppendTriangles uses it as a vector index, so the range must hold.
void CapsuleCollider::SetDirection(int axis) {
    if (axis < 0 || axis > 2) throw std::invalid_argument("capsule direction must be 0, 1 or 2");
    _direction = axis;
    ShapeChanged();
}

void CapsuleCollider::ConfigureShape(const nlohmann::json& config) {
    _radius = ReadFloat(config, "radius", _radius);
    _height = ReadFloat(config, "height", _height);
    RequirePositive(_radius, "\"radius\"");
    RequirePositive(_height, "\"height\"");
    if (auto it = config.find("direction"); it != config.end()) {
        // The type is tested first, because the range checks read the value as an int.
        if (!it->is_number_integer() || it->get<int>() < 0 || it->get<int>() > 2)
            throw std::invalid_argument("\"direction\" must be 0, 1 or 2");
        _direction = it->get<int>();
    }
}

// The height follows the scale of the capsule's own axis, and the radius the larger scale of the
// other two. Along y, radius 0.5 and height 2 with scale (1, 2, 3) give r = 1.5 and h = 4.
ColliderShape CapsuleCollider::CreateShape(const Vector3& scale) const {
    ColliderShape out;
    const Vector3 s{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    float r, h;
    if (_direction == 0) {
        r = _radius * std::max(s.y, s.z);
        h = _height * s.x;
    } else if (_direction == 1) {
        r = _radius * std::max(s.x, s.z);
        h = _height * s.y;
    } else {
        r = _radius * std::max(s.x, s.y);
        h = _height * s.z;
    }
    // Bullet's capsule height is the distance between the cap centres, so both radii come off: 4 -
    // 2 * 1.5 = 1. When the caps alone are taller than h, the result is 0 and the capsule becomes
    // a sphere.
    const float cylinder = std::max(0.0f, h - 2.0f * r);  // the height includes both caps
    if (_direction == 0)
        out.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
    else if (_direction == 1)
        out.shape = std::make_unique<btCapsuleShape>(r, cylinder);
    else
        out.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
    return out;
}

// Uses the enclosing box in place of the round surface. The half length along the axis is never
// below the radius, as in the collision shape: radius 0.5 and height 2 along y give half extents
// (0.5, 1, 0.5).
void CapsuleCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    Vector3 half = Vector3::one() * _radius;
    half[_direction] = std::max(_radius, _height * 0.5f);
    AppendBox(
        half, [this](const Vector3& p) { return WorldPoint(p); }, vertices, indices);
}

// ---- mesh ----------------------------------------------------------------------------

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> indices) {
    // Everything is validated before the members are replaced, so a rejected mesh leaves the old
    // one in place. CreateShape and AppendTriangles use the indices without checking them again.
    // Two empty lists are accepted.
    if (indices.size() % 3 != 0) throw std::invalid_argument("mesh index count must be a multiple of three");
    for (int i : indices)
        if (i < 0 || static_cast<std::size_t>(i) >= vertices.size())
            throw std::invalid_argument("mesh index out of range: " + std::to_string(i));
    for (const Vector3& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            throw std::invalid_argument("mesh vertex is not finite");
    _vertices = std::move(vertices);
    _indices = std::move(indices);
    ShapeChanged();
}

void MeshCollider::SetConvex(bool convex) {
    _convex = convex;
    ShapeChanged();
}

void MeshCollider::ConfigureShape(const nlohmann::json& config) {
    if (auto it = config.find("convex"); it != config.end()) {
        if (!it->is_boolean()) throw std::invalid_argument("\"convex\" must be true or false");
        _convex = it->get<bool>();
    }
    // Vertices and triangles are always replaced together. A configuration that gives neither
    // leaves the mesh empty, unlike the convex flag, which keeps its value when absent.
    std::vector<Vector3> verts;
    std::vector<int> tris;
    if (auto it = config.find("vertices"); it != config.end()) {
        if (!it->is_array()) throw std::invalid_argument("\"vertices\" must be an array");
        for (const auto& v : *it) verts.push_back(ReadVector3(v, "vertices"));
    }
    if (auto it = config.find("triangles"); it != config.end()) {
        if (!it->is_array()) throw std::invalid_argument("\"triangles\" must be an array");
        for (const auto& i : *it) {
            if (!i.is_number_integer()) throw std::invalid_argument("\"triangles\" must hold integers");
            tris.push_back(i.get<int>());
        }
    }
    if (tris.size() % 3 != 0) throw std::invalid_argument("\"triangles\" count must be a multiple of three");
    // Checked only after both lists are read, since the valid range depends on the number of
    // vertices in this same configuration.
    for (int i : tris)
        if (i < 0 || static_cast<std::size_t>(i) >= verts.size())
            throw std::invalid_argument("\"triangles\" index out of range: " + std::to_string(i));
    _vertices = std::move(verts);
    _indices = std::move(tris);
}

ColliderShape MeshCollider::CreateShape(const Vector3& scale) const {
    ColliderShape out;
    // Bullet's triangle mesh shape is meant for bodies that the simulation does not move, so a
    // mesh on a dynamic body becomes a convex hull even when _convex is off. The body's state is
    // read here, when the shape is made.
    const bool onMovingBody = attachedRigidbody() && !attachedRigidbody()->isKinematic();
    if (_indices.empty()) {
        // An empty mesh still needs a shape; a tiny hull that nothing will meet in practice.
        out.shape = std::make_unique<btSphereShape>(0.001f);
        return out;
    }
    if (_convex || onMovingBody) {
        auto hull = std::make_unique<btConvexHullShape>();
        // The hull is built from every vertex, including any that no triangle uses. The scale
        // keeps its sign, so a mirrored node mirrors the mesh.
        for (const Vector3& v : _vertices) {
            const Vector3 p = Vector3::Scale(v, scale);
            // False puts off updating the bounds for each point; the single recalcLocalAabb call
            // after the loop does it, and the hull's bounds would be stale without it.
            hull->addPoint(btVector3(p.x, p.y, p.z), false);
        }
        hull->recalcLocalAabb();
        out.shape = std::move(hull);
        return out;
    }
    auto mesh = std::make_unique<btTriangleMesh>();
    for (std::size_t t = 0; t < _indices.size(); t += 3) {
        btVector3 p[3];
        for (int k = 0; k < 3; ++k) {
            const Vector3 v = Vector3::Scale(_vertices[_indices[t + k]], scale);
            p[k] = btVector3(v.x, v.y, v.z);
        }
        // False skips the search for duplicate vertices, so each triangle is added with its own
        // three corners.
        mesh->addTriangle(p[0], p[1], p[2], false);
    }
    // The shape refers to the triangle data without copying it. The mesh is therefore handed over
    // in out.mesh and must live as long as the shape.
    out.shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    out.mesh = std::move(mesh);
    return out;
}

void MeshCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    // Taken before the vertices are added, because the mesh's own indices start at 0 and must be
    // moved past what the list already holds.
    const int base = static_cast<int>(vertices.size());
    for (const Vector3& v : _vertices) vertices.push_back(WorldPoint(v));
    for (int i : _indices) indices.push_back(base + i);
}

// ---- height field --------------------------------------------------------------------

void HeightFieldCollider::SetHeights(int columns, int rows, float spacingX, float spacingZ,
                                     std::vector<float> heights) {
    // Two samples each way make the smallest grid with a cell in it; SampleHeight relies on this
    // when it clamps to the last cell.
    if (columns < 2 || rows < 2) throw std::invalid_argument("height field needs at least 2 x 2 samples");
    if (static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) != heights.size())
        throw std::invalid_argument("height field sample count does not match columns x rows");
    RequirePositive(spacingX, "height field spacing");
    RequirePositive(spacingZ, "height field spacing");
    for (float h : heights)
        if (!std::isfinite(h)) throw std::invalid_argument("height field height is not finite");
    _columns = columns;
    _rows = rows;
    _spacingX = spacingX;
    _spacingZ = spacingZ;
    _heights = std::move(heights);
    // _bare has one entry per sample, and IsBare indexes it by grid position. A mask whose size no
    // longer fits is dropped; one of equal size is kept.
    if (_bare.size() != _heights.size()) _bare.clear();
    ShapeChanged();
}

// Columns, rows and spacing keep their current values when absent, but the heights are always
// rebuilt. Results are gathered in locals and stored only after the last check, so an exception
// leaves the old field whole.
void HeightFieldCollider::ConfigureShape(const nlohmann::json& config) {
    auto readInt = [&](const char* f, int def) {
        auto it = config.find(f);
        if (it == config.end()) return def;
        if (!it->is_number_integer())
            throw std::invalid_argument(std::string("\"") + f + "\" must be an integer");
        return it->get<int>();
    };
    const int columns = readInt("columns", _columns), rows = readInt("rows", _rows);
    if (columns < 2 || rows < 2 || columns > 16384 || rows > 16384)
        throw std::invalid_argument("\"columns\" and \"rows\" must be in [2, 16384]");
    float sx = _spacingX, sz = _spacingZ;
    if (auto it = config.find("spacing"); it != config.end()) {
        if (it->is_number()) {
            sx = sz = it->get<float>();
        } else if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number()) {
            sx = (*it)[0].get<float>();
            sz = (*it)[1].get<float>();
        } else {
            throw std::invalid_argument("\"spacing\" must be a number or [x, z]");
        }
    }
    RequirePositive(sx, "\"spacing\"");
    RequirePositive(sz, "\"spacing\"");
    std::vector<float> heights;
    std::vector<std::uint8_t> bare;
    // Widened before multiplying, so the product is computed in std::size_t and not in int.
    const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    // Terrain may not be combined with the other two sources. Between those, a heights list takes
    // precedence over the single height, and with no source at all the field is flat at 0.
    if (auto it = config.find("terrain"); it != config.end()) {
        if (config.contains("heights") || config.contains("height"))
            throw std::invalid_argument("give one of \"terrain\", \"heights\" or \"height\"");
        heights = GenerateTerrainHeights({columns, rows, sx, sz}, *it);
        bare = GenerateTerrainBare({columns, rows, sx, sz}, *it);
    } else if (auto it = config.find("heights"); it != config.end()) {
        if (!it->is_array() || it->size() != count)
            throw std::invalid_argument("\"heights\" must hold columns x rows numbers");
        heights.reserve(count);
        for (const auto& h : *it) {
            if (!h.is_number()) throw std::invalid_argument("\"heights\" must hold numbers");
            heights.push_back(h.get<float>());
        }
    } else {
        heights.assign(count, ReadFloat(config, "height", 0.0f));
    }
    for (float h : heights)
        if (!std::isfinite(h)) throw std::invalid_argument("\"heights\" must be finite");
    _columns = columns;
    _rows = rows;
    _spacingX = sx;
    _spacingZ = sz;
    _heights = std::move(heights);
    // Only generated terrain fills the mask; the other sources leave it empty, which makes IsBare
    // answer false everywhere.
    _bare = std::move(bare);
}

// Answers for the nearest grid sample without interpolating. A field without a mask and a point
// outside the grid both give false.
bool HeightFieldCollider::IsBare(float worldX, float worldZ) const {
    if (_bare.empty()) return false;
    const Node* n = node();
    const Vector3 local =
        n ? n->InverseTransformPoint({worldX, 0, worldZ}) - center() : Vector3(worldX, 0, worldZ) - center();
    // Rounding takes in points up to about half a cell beyond the edge: with spacing 1, a local x
    // of -0.4 still belongs to column 0.
    const float fx = std::round(local.x / _spacingX), fz = std::round(local.z / _spacingZ);
    // Phrased as a negated range test so that NaN is rejected as well, before the casts to an
    // index.
    if (!(fx >= 0 && fz >= 0 && fx <= _columns - 1 && fz <= _rows - 1)) return false;
    // Samples are stored row by row along x. With 5 columns, column 2 of row 3 is entry 3 * 5 + 2
    // = 17.
    return _bare[static_cast<std::size_t>(fz) * _columns + static_cast<std::size_t>(fx)] != 0;
}

ColliderShape HeightFieldCollider::CreateShape(const Vector3& scale) const {
    ColliderShape out;
    // Bullet keeps a pointer to the samples and does not copy them, so the shape gets a copy that
    // travels with it in out. The pointer must be taken from out.heights, not from _heights, which
    // SetHeights may replace.
    out.heights = _heights;
    auto [lo, hi] = std::minmax_element(out.heights.begin(), out.heights.end());
    // The shape and the offset below must use the same adjusted limits, since Bullet centres the
    // field vertically between them.
    float minH = *lo, maxH = *hi;
    if (maxH - minH < 1e-3f) maxH = minH + 1e-3f;  // Bullet needs a non-empty height range
    // The 1 makes y the up axis, and false leaves the cell diagonals unflipped. SampleHeight and
    // AppendTriangles split their cells to match, so changing the flag means changing both.
    auto shape = std::make_unique<CulledHeightfieldShape>(_columns, _rows, out.heights.data(), minH, maxH,
                                                             1, false);
    // Bullet's grid has a spacing of one unit, so the sample spacing is applied as part of the
    // scale. The heights are already in local units and take only the node's y scale.
    shape->setLocalScaling(
        btVector3(_spacingX * std::fabs(scale.x), std::fabs(scale.y), _spacingZ * std::fabs(scale.z)));
    // Bullet centres the grid on its bounding box; ours starts at its corner.
    out.offset = Vector3((_columns - 1) * _spacingX * std::fabs(scale.x) * 0.5f,
                         (minH + maxH) * 0.5f * std::fabs(scale.y),
                         (_rows - 1) * _spacingZ * std::fabs(scale.z) * 0.5f);
    // The offset above is half the grid's extent: 5 columns at spacing 2 and scale 1 span 8 units
    // and shift it by 4. Heights from 2 to 6 shift it up by 4.
    out.shape = std::move(shape);
    return out;
}

// Finds the cell under the point and interpolates on the triangle that covers it, so the result
// follows the flat faces of the surface. Outside the grid it returns false and leaves height
// untouched.
bool HeightFieldCollider::SampleHeight(float worldX, float worldZ, float& height) const {
    const Node* n = node();
    Vector3 local =
        n ? n->InverseTransformPoint({worldX, 0, worldZ}) - center() : Vector3(worldX, 0, worldZ) - center();
    const float fx = local.x / _spacingX, fz = local.z / _spacingZ;
    if (!(fx >= 0 && fz >= 0 && fx <= _columns - 1 && fz <= _rows - 1)) return false;
    // Clamped to the last cell so that a point exactly on the far edge still has a neighbour to
    // read. With 5 columns, fx = 4 gives x = 3 and u = 1.
    const int x = std::min(static_cast<int>(fx), _columns - 2), z = std::min(static_cast<int>(fz), _rows - 2);
    const float u = fx - x, v = fz - z;
    // The two digits are the steps in x and z from the cell's first corner. The first triangle is
    // measured from h00, the second from h11. With u = v = 0.75, h11 = 4 and h01 = h10 = 2, the
    // height is 4 - 0.5 - 0.5 = 3.
    const float h00 = _heights[z * _columns + x], h10 = _heights[z * _columns + x + 1];
    const float h01 = _heights[(z + 1) * _columns + x], h11 = _heights[(z + 1) * _columns + x + 1];
    // Same diagonal as the collision shape: from (x, z + 1) to (x + 1, z).
    float h = (u + v <= 1.0f) ? h00 + (h10 - h00) * u + (h01 - h00) * v
                              : h11 + (h01 - h11) * (1.0f - u) + (h10 - h11) * (1.0f - v);
    // Goes back through WorldPoint so that the height gets the same centre, scale, rotation and
    // position as the vertices in AppendTriangles.
    Vector3 world = WorldPoint({local.x, h, local.z});
    height = world.y;
    return true;
}

// Emits one vertex per sample, shared by the neighbouring cells, and two triangles per cell. A
// grid of 3 x 3 samples gives 9 vertices and 8 triangles.
void HeightFieldCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    const int base = static_cast<int>(vertices.size());
    for (int z = 0; z < _rows; ++z)
        for (int x = 0; x < _columns; ++x)
            vertices.push_back(WorldPoint({x * _spacingX, _heights[z * _columns + x], z * _spacingZ}));
    for (int z = 0; z + 1 < _rows; ++z)
        for (int x = 0; x + 1 < _columns; ++x) {
            // i1 and i2 are the ends of the shared diagonal. Both triangles are wound so that (b -
            // a) x (c - a) points up in local space; swapping two indices would turn one face
            // down.
            const int i0 = base + z * _columns + x, i1 = i0 + 1, i2 = i0 + _columns, i3 = i2 + 1;
            indices.insert(indices.end(), {i0, i2, i1, i1, i2, i3});
        }
}

}  // namespace engine
