// Spawn point kinds, the count, and placement on the navigation mesh.
#include "simulation/ObjectsReplenisher.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/database/GameDataBase.hpp"
#include "core/records/Animals.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/navigation/NavMesh.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Random.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/ContentFields.hpp"

namespace QVTPC {

namespace {

using ObjTypes = ObjectsReplenisher::ObjTypes;

// Configure accepts either form of a kind, so "corn" and 2 select the same one. Names must match
// exactly.
constexpr std::pair<ObjTypes, std::string_view> kKinds[] = {
    {ObjTypes::boars, "boars"},     {ObjTypes::mashroms, "mashroms"},
    {ObjTypes::corn, "corn"},       {ObjTypes::giantSpider, "giantSpider"},
    {ObjTypes::scelets, "scelets"},
};

// Adds to count the records of class T that use one of the point's templates and lie strictly
// within the radius; one at exactly the radius is left out. Height counts in the distance.
template <typename T>
void CountNear(const ObjectsReplenisher& p, const engine::Vector3& at, int& count) {
    const auto& variants = p.PrefubVariants();
    for (T* r : TPCObjectsManager::GetAll<T>(true)) {
        if (std::find(variants.begin(), variants.end(), r->PrefubId()) == variants.end()) continue;
        // A carried item no longer counts, so picking one up makes room for a new one.
        if (auto* item = dynamic_cast<TakebleObject*>(r); item && item->TakedBy() >= 0) continue;
        if (engine::Vector3::Distance(r->Position(), at) < p.Radius()) ++count;
    }
}

}  // namespace

// Fields left out keep their present value. The kind is read first because the template check at
// the end depends on it. A bad field throws after the earlier ones have been stored.
void ObjectsReplenisher::Configure(const nlohmann::json& config) {
    CheckKnownFields(config, "ObjectsReplenisher",
                     {"kind", "interval", "radius", "maxCountLimit", "prefubVariants"});
    if (config.contains("kind")) {
        const auto& k = config["kind"];
        bool found = false;
        for (auto& [t, n] : kKinds) {
            if ((k.is_string() && k.get<std::string>() == n) ||
                (k.is_number_integer() && k.get<int>() == static_cast<int>(t))) {
                _type = t;
                found = true;
            }
        }
        if (!found) throw std::invalid_argument("unknown spawn point kind " + k.dump());
    }
    _interval = NumberField(config, "interval", _interval);
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(_interval > 0)) throw std::invalid_argument("field \"interval\" must be above 0");
    _radius = NumberField(config, "radius", _radius);
    _maxCountLimit = IntField(config, "maxCountLimit", _maxCountLimit);
    if (config.contains("prefubVariants")) {
        const auto& v = config["prefubVariants"];
        if (!v.is_array()) throw std::invalid_argument("field \"prefubVariants\" must be an array");
        _prefubVariants.clear();
        // Tells Awake to keep this list for a boar point. An empty array sets it too, and Awake
        // then falls back to template 3000.
        _variantsConfigured = true;
        for (const auto& e : v) {
            if (!e.is_number_integer())
                throw std::invalid_argument("prefubVariants holds template identities");
            int id = e.get<int>();
            if (!GameDataBase::Get(id))
                throw std::invalid_argument("no template with identity " + std::to_string(id));
            _prefubVariants.push_back(id);
        }
        if (_type == ObjTypes::boars)
            for (int v : _prefubVariants)
                if (v / 1000 != 3)
                    throw std::invalid_argument("a wild-animal point keeps animals (templates 3000-3999), not " +
                                                std::to_string(v));
    }
}

// Needs the kind to be set beforehand. The radius fixed for the kind replaces a configured one,
// and spider and scelet points also get a fixed interval of 300; the count limit stays as
// configured.
void ObjectsReplenisher::Awake() {
    switch (_type) {
        case ObjTypes::boars:
            // A wild-animal point keeps boars alive unless it names the animals it keeps
            // (wolves, deer): those are counted among the animals like boars.
            if (!_variantsConfigured || _prefubVariants.empty()) _prefubVariants = {3000};
            _radius = 15;
            WildAnimals.push_back(node()->position());
            break;
        case ObjTypes::mashroms:
            _prefubVariants = {4000};
            _radius = 5;
            FoodPlants.push_back(node()->position());
            break;
        case ObjTypes::corn:
            _prefubVariants = {4002};
            _radius = 5;
            FoodPlants.push_back(node()->position());
            break;
        case ObjTypes::giantSpider:
            _prefubVariants = {3016};
            _radius = 20;
            _interval = 300;
            break;
        case ObjTypes::scelets:
            _prefubVariants = {6002};
            _radius = 20;
            _interval = 300;
            break;
        default:
            throw std::logic_error("ObjectsReplenisher: unknown kind " +
                                   std::to_string(static_cast<int>(_type)));
    }
    // The random part keeps points that start together from all counting in the same frame; a draw
    // of 0.5 puts the first check at 11 seconds.
    float first = 1.0f + 20.0f * engine::Random::value();
    InvokeRepeating(first, _interval, [this] { TryReplenish(); });
    GeneratePoints.push_back(this);
    // Set last, so a point whose kind was refused above never counts as started and OnDestroy
    // leaves the shared lists alone.
    _started = true;
}

void ObjectsReplenisher::OnDestroy() {
    CancelInvoke();
    if (!_started) return;
    std::erase(GeneratePoints, this);
    // The two place lists hold bare positions that do not tell which point added them, so they are
    // emptied together once the last started point is gone.
    if (GeneratePoints.empty()) {
        WildAnimals.clear();
        FoodPlants.clear();
    }
}

int ObjectsReplenisher::CheckObjsCount() const {
    int count = 0;
    engine::Vector3 at = node()->position();
    // The kind chooses which record class is searched, and CountNear then narrows it to the
    // point's own templates, so a boar near a spider point does not fill its limit.
    switch (_type) {
        case ObjTypes::boars:
            CountNear<AllEatAnimalObj>(*this, at, count);
            break;
        case ObjTypes::mashroms:
        case ObjTypes::corn:
            CountNear<FoodObject>(*this, at, count);
            break;
        case ObjTypes::giantSpider:
        case ObjTypes::scelets:
            CountNear<Animals>(*this, at, count);
            break;
    }
    return count;
}

// Makes at most one record per check. With a limit of 4 and one alive, it takes three successful
// checks to fill up; a failed attempt simply waits for the next interval.
BaseTPCGameObject* ObjectsReplenisher::TryReplenish() {
    if (CheckObjsCount() < _maxCountLimit) return GenerateObj();
    return nullptr;
}

BaseTPCGameObject* ObjectsReplenisher::GenerateObj() {
    if (!scene() || _prefubVariants.empty()) return nullptr;
    // The spot is drawn from a ball and may lie above or below the ground, so it is moved onto the
    // navigation mesh. If no mesh is found within the radius, nothing is made.
    engine::Vector3 spot = node()->position() + engine::Random::insideUnitSphere() * _radius;
    engine::NavMeshHit hit;
    if (!engine::NavMesh::Of(*scene()).SamplePosition(spot, hit, _radius, 1)) return nullptr;
    // The point's template; with several variants one is drawn.
    int prefubId = _prefubVariants.size() == 1
                       ? _prefubVariants[0]
                       : _prefubVariants[static_cast<std::size_t>(
                             engine::Random::Range(0, static_cast<int>(_prefubVariants.size())))];
    const GameDataBase::DataForRPGObject* tmpl = GameDataBase::Get(prefubId);
    // Configure checks the identities it reads, but those set in Awake are first looked up here,
    // so a database without them yields no record.
    if (!tmpl) return nullptr;
    // Only the heading is random; the record stands upright.
    engine::Quaternion rot = engine::Quaternion::Euler(0.0f, 360.0f * engine::Random::value(), 0.0f);
    BaseTPCGameObject* made = tmpl->GenerateNew(hit.position, rot);
    if (made) engine::Debug::Log("Object Replenished - " + made->GetName());
    return made;
}

// Empties the lists without stopping any timer. A point that is still alive keeps replenishing,
// and its later OnDestroy copes with no longer being listed.
void ObjectsReplenisher::ResetStatics() {
    GeneratePoints.clear();
    WildAnimals.clear();
    FoodPlants.clear();
}

}  // namespace QVTPC
