// Multicast callback held in a field: handlers subscribe and get a token back, and
// unsubscribe with that token. Raising an event calls every handler that was
// subscribed when the raise began, in subscription order, so handlers may subscribe
// or unsubscribe (themselves or others) while the event is being raised.
//
// Some events have thousands of listeners (every person hears every blow), so a raise
// copies nothing: it walks the list by index up to the length it had when the raise
// began. While any raise runs, unsubscribing only marks the entry dead; the list is
// compacted when the outermost raise ends. The list lives in a block that each raise
// holds, so a handler may even destroy the event's owner while it is raised.
#pragma once

#include <cstddef>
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
        if (!list_) list_ = std::make_shared<List>();
        Token token = ++lastToken_;
        list_->entries.push_back(std::make_unique<Entry>(Entry{token, std::move(handler), true}));
        ++list_->live;
        return token;
    }

    // True when the token named a live subscription.
    bool Unsubscribe(Token token) {
        if (!list_) return false;
        auto& entries = list_->entries;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            Entry& e = **it;
            if (e.token != token || !e.alive) continue;
            e.alive = false;
            --list_->live;
            // A raise in progress may be standing on this entry: it goes when the raise ends.
            if (list_->raising > 0)
                list_->dirty = true;
            else
                entries.erase(it);
            return true;
        }
        return false;
    }

    void Invoke(Args... args) const {
        if (!list_ || list_->live == 0) return;
        // Held for the whole raise: a handler may drop the event itself.
        std::shared_ptr<List> list = list_;
        const std::size_t n = list->entries.size();
        ++list->raising;
        struct Done {
            List& l;
            ~Done() {
                if (--l.raising == 0 && l.dirty) l.Compact();
            }
        } done{*list};
        for (std::size_t i = 0; i < n; ++i) {
            // Entries are held by pointer, so one subscribed meanwhile never moves this one.
            Entry* e = list->entries[i].get();
            if (e->alive) e->handler(args...);
        }
    }
    void operator()(Args... args) const { Invoke(std::forward<Args>(args)...); }

    void Clear() {
        if (!list_) return;
        for (auto& e : list_->entries) e->alive = false;
        list_->live = 0;
        if (list_->raising > 0)
            list_->dirty = true;
        else
            list_->entries.clear();
    }
    std::size_t count() const { return list_ ? list_->live : 0; }
    bool empty() const { return count() == 0; }

  private:
    struct Entry {
        Token token;
        Handler handler;
        bool alive;
    };
    struct List {
        std::vector<std::unique_ptr<Entry>> entries;
        std::size_t live = 0;
        int raising = 0;
        bool dirty = false;
        void Compact() {
            dirty = false;
            std::erase_if(entries, [](const std::unique_ptr<Entry>& e) { return !e->alive; });
        }
    };
    std::shared_ptr<List> list_;
    Token lastToken_ = 0;
};

}  // namespace QVTPC
