// Multicast callback held in a field: handlers subscribe and get a token back, and
// unsubscribe with that token. Raising an event calls every handler that was
// subscribed when the raise began, in subscription order, so handlers may subscribe
// or unsubscribe (themselves or others) while the event is being raised.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace QVTPC {

template <typename... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Event() = default;
    // Events belong to the object that holds them; copying a record never copies its
    // listeners.
    Event(const Event&) : Event() {}
    Event& operator=(const Event&) { return *this; }

    Token Subscribe(Handler handler) {
        if (!handler) return 0;
        Token token = ++lastToken_;
        handlers_.push_back(std::make_shared<Entry>(Entry{token, std::move(handler), true}));
        return token;
    }

    // True when the token named a live subscription.
    bool Unsubscribe(Token token) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if ((*it)->token == token) {
                (*it)->alive = false;
                handlers_.erase(it);
                return true;
            }
        }
        return false;
    }

    void Invoke(Args... args) const {
        if (handlers_.empty()) return;
        auto snapshot = handlers_;
        for (const auto& entry : snapshot) {
            if (entry->alive) entry->handler(args...);
        }
    }
    void operator()(Args... args) const { Invoke(std::forward<Args>(args)...); }

    void Clear() {
        for (auto& e : handlers_) e->alive = false;
        handlers_.clear();
    }
    std::size_t count() const { return handlers_.size(); }
    bool empty() const { return handlers_.empty(); }

  private:
    struct Entry {
        Token token;
        Handler handler;
        bool alive;
    };
    std::vector<std::shared_ptr<Entry>> handlers_;
    Token lastToken_ = 0;
};

}  // namespace QVTPC
