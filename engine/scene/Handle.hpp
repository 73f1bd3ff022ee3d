// Weak reference to a node or component that reads as null once the object is destroyed,
// so game code can keep "the object I was following" without dangling.
#pragma once

#include <memory>

namespace engine {

struct LifeToken {};

// Owners (Node, Component) hold a shared LifeToken and drop it when destroyed.
class LifeTracked {
  public:
    LifeTracked() = default;
    LifeTracked(const LifeTracked&) = delete;
    LifeTracked& operator=(const LifeTracked&) = delete;
    std::weak_ptr<LifeToken> lifeToken() const {
        if (!token_) token_ = std::make_shared<LifeToken>();
        return token_;
    }

  protected:
    void KillLifeToken() { token_.reset(); }

  private:
    mutable std::shared_ptr<LifeToken> token_;
};

template <typename T>
class Handle {
  public:
    Handle() = default;
    Handle(T* object) : ptr_(object) {  // NOLINT(google-explicit-constructor): handles stand in for pointers
        if (object) token_ = object->lifeToken();
    }
    T* get() const { return token_.expired() ? nullptr : ptr_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Handle& o) const { return get() == o.get(); }

  private:
    T* ptr_ = nullptr;
    std::weak_ptr<LifeToken> token_;
};

}  // namespace engine
