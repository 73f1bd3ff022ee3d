// Reading a component's configuration from content: only known fields are accepted,
// so a misspelt field stops loading instead of being ignored. Errors are thrown as
// std::invalid_argument; the scene loader adds the file, the place and the node.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace QVTPC {

// "type" (the component's name) is always allowed.
inline void CheckKnownFields(const nlohmann::json& config, std::string_view component,
                             std::initializer_list<std::string_view> known) {
    if (!config.is_object()) throw std::invalid_argument(std::string(component) + ": an object is required");
    for (auto it = config.begin(); it != config.end(); ++it) {
        if (it.key() == "type") continue;
        bool ok = false;
        for (auto k : known) ok = ok || it.key() == k;
        if (!ok)
            throw std::invalid_argument("unknown field \"" + it.key() + "\" of " + std::string(component));
    }
}

// A number field, or `def` when missing; a value of another type is an error.
inline float NumberField(const nlohmann::json& config, const char* field, float def) {
    if (!config.contains(field)) return def;
    const auto& v = config[field];
    if (!v.is_number()) throw std::invalid_argument(std::string("field \"") + field + "\" must be a number");
    return v.get<float>();
}

inline int IntField(const nlohmann::json& config, const char* field, int def) {
    if (!config.contains(field)) return def;
    const auto& v = config[field];
    if (!v.is_number_integer())
        throw std::invalid_argument(std::string("field \"") + field + "\" must be an integer");
    return v.get<int>();
}

inline std::string StringField(const nlohmann::json& config, const char* field, std::string def = {}) {
    if (!config.contains(field)) return def;
    const auto& v = config[field];
    if (!v.is_string()) throw std::invalid_argument(std::string("field \"") + field + "\" must be a string");
    return v.get<std::string>();
}

}  // namespace QVTPC
