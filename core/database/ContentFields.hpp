// Shared reads for the authored catalogues (the template database and the settings
// asset): closed field sets, so that a misspelt field is an error instead of silently
// keeping its default, and record enumerations written by name or by value. Every
// failure is a ContentError naming the file and the JSON pointer of the value.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records/RecordEnums.hpp"
#include "engine/platform/JsonRead.hpp"

namespace QVTPC::content {

// `j` must be an object whose keys are all in `allowed`.
inline void CheckKeys(const nlohmann::json& j, const engine::json::JsonPlace& place,
                      std::initializer_list<std::string_view> allowed) {
    engine::json::ExpectObject(j, place);
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (auto a : allowed) ok = ok || it.key() == a;
        if (!ok) engine::json::Fail(place / it.key(), "unknown field");
    }
}

template <typename E>
E ReadEnum(const nlohmann::json& v, const engine::json::JsonPlace& place) {
    if (v.is_string()) {
        if (auto e = ParseEnum<E>(v.get<std::string>())) return *e;
        engine::json::Fail(place, "unknown value \"" + v.get<std::string>() + "\"");
    }
    if (v.is_number_integer()) {
        if (auto e = EnumFromInt<E>(v.get<std::int64_t>())) return *e;
        engine::json::Fail(place, "undefined value " + std::to_string(v.get<std::int64_t>()));
    }
    engine::json::Fail(
        place, std::string("expected a name or an integer, found ") + std::string(engine::json::TypeName(v)));
}

// A missing or null field keeps `def`.
template <typename E>
E OptEnum(const nlohmann::json& j, std::string_view field, E def, const engine::json::JsonPlace& place) {
    auto it = j.find(field);
    if (it == j.end() || it->is_null()) return def;
    return ReadEnum<E>(*it, place / field);
}

template <typename E>
E ReqEnum(const nlohmann::json& j, std::string_view field, const engine::json::JsonPlace& place) {
    auto it = j.find(field);
    if (it == j.end()) engine::json::Fail(place / field, "missing field");
    return ReadEnum<E>(*it, place / field);
}

}  // namespace QVTPC::content
