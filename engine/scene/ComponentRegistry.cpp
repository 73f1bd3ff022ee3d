// Name -> factory table behind the content loaders.
#include "engine/scene/ComponentRegistry.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace engine {

namespace {
// Keeps one process-wide table from a registered name to a component type and the factory that
// builds it. Loaders create components by name, and the scene asks for a live component's name
// when it copies one. Lookups of something unregistered give null or an empty string, while a bad
// registration throws.
struct Entry {
    std::type_index type;
    ComponentRegistry::Factory factory;
};
// Built on first use, so registrars running during static initialisation of other source files
// find it ready. std::less<> allows lookup by string_view without building a string.
std::map<std::string, Entry, std::less<>>& Table() {
    static std::map<std::string, Entry, std::less<>> table;
    return table;
}
}  // namespace

void ComponentRegistry::Add(std::string name, std::type_index type, Factory factory) {
    if (name.empty() || !factory) throw std::invalid_argument("ComponentRegistry: empty name or factory");
    auto& t = Table();
    auto it = t.find(name);
    if (it != t.end()) {
        if (it->second.type != type)
            throw std::logic_error("ComponentRegistry: \"" + name +
                                   "\" is already registered for another type");
        // Same name and same type: the newer factory replaces the older one.
        it->second.factory = std::move(factory);
        return;
    }
    t.emplace(std::move(name), Entry{type, std::move(factory)});
}

bool ComponentRegistry::Contains(std::string_view name) {
    return Table().find(name) != Table().end();
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) {
    auto it = Table().find(name);
    if (it == Table().end()) return nullptr;
    return it->second.factory();
}

// Scans in name order, so a type registered as both "Bulb" and "Lamp" reports "Bulb".
std::string ComponentRegistry::NameOf(const Component& c) {
    std::type_index t(typeid(c));
    for (const auto& [name, e] : Table())
        if (e.type == t) return name;
    return {};
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> out;
    for (const auto& [name, e] : Table()) out.push_back(name);
    return out;
}

void ComponentRegistry::Unregister(std::string_view name) {
    auto it = Table().find(name);
    if (it != Table().end()) Table().erase(it);
}

}  // namespace engine
