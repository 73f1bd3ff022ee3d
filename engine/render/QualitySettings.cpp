// Quality level and shader globals.
#include "engine/render/QualitySettings.hpp"

#include <algorithm>
#include <map>
#include <vector>

namespace engine {
namespace {

// Keeps one quality level with its listeners, and a table of named floats, in function-local
// statics built on first use. Setting a level stores it first and then tells the listeners, so a
// callback that reads the level sees the new value. Tokens come from a counter that Reset leaves
// running, so an old token cannot match a later listener.
struct Quality {
    int level = 2;
    std::uint64_t last = 0;
    std::vector<std::pair<std::uint64_t, std::function<void(int)>>> listeners;
};
Quality& Q() {
    static Quality q;
    return q;
}
std::map<std::string, float, std::less<>>& Globals() {
    static std::map<std::string, float, std::less<>> g;
    return g;
}

}  // namespace

int QualitySettings::GetQualityLevel() { return Q().level; }

void QualitySettings::SetQualityLevel(int level) {
    Q().level = std::clamp(level, 0, kLevels - 1);
    // Walks a copy, because a listener may add or remove listeners during its call and invalidate
    // the real vector's iterators.
    auto snapshot = Q().listeners;
    for (auto& [token, fn] : snapshot) fn(Q().level);
}

std::uint64_t QualitySettings::AddListener(std::function<void(int)> listener) {
    Q().listeners.emplace_back(++Q().last, std::move(listener));
    return Q().last;
}

void QualitySettings::RemoveListener(std::uint64_t token) {
    std::erase_if(Q().listeners, [token](const auto& e) { return e.first == token; });
}

void QualitySettings::Reset() {
    Q().level = 2;
    Q().listeners.clear();
}

void Shader::SetGlobalFloat(std::string_view name, float value) {
    auto it = Globals().find(name);
    if (it == Globals().end()) Globals().emplace(std::string(name), value);
    else it->second = value;
}

float Shader::GetGlobalFloat(std::string_view name) {
    auto it = Globals().find(name);
    return it == Globals().end() ? 0.0f : it->second;
}

void Shader::ClearGlobals() { Globals().clear(); }

}  // namespace engine
