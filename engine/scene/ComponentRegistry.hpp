// Component types by name, so scenes and templates in content can name them:
//   engine::ComponentRegistry::Register<Lamp>("Lamp");
// Registration is process-wide (static registrars at start-up or explicit calls);
// registering the same name again with another type is a programming error.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/scene/Component.hpp"

namespace engine {

class ComponentRegistry {
  public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    template <typename T>
    static void Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>);
        Add(std::move(name), std::type_index(typeid(T)), [] { return std::make_unique<T>(); });
    }
    static void Add(std::string name, std::type_index type, Factory factory);
    static bool Contains(std::string_view name);
    // nullptr for an unknown name.
    static std::unique_ptr<Component> Create(std::string_view name);
    // The registered name of a component's type, or "" when it was never registered.
    static std::string NameOf(const Component& c);
    static std::vector<std::string> Names();
    static void Unregister(std::string_view name);
};

}  // namespace engine
