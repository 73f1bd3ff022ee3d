// Dictionary of the persisted record fields (goods purse, stored life parameters,
// equipment slots). It keeps its entries in the order the runtime's generic dictionary
// does — appended at the end, a removed entry's slot reused by the next insertion, most
// recently freed first — because that order is what a save slot lists. It also keeps
// the change counter and the bucket count that the save format writes next to the
// entries. Keys are few (at most a dozen), so look-ups are linear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace QVTPC {

template <typename K, typename V>
class SlotDictionary {
  public:
    using value_type = std::pair<K, V>;

    SlotDictionary() = default;
    SlotDictionary(std::initializer_list<value_type> init) {
        for (const auto& kv : init) Add(kv.first, kv.second);
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    bool ContainsKey(const K& key) const { return Find(key) >= 0; }

    // The value under the key, or nullptr.
    const V* TryGet(const K& key) const {
        int i = Find(key);
        return i < 0 ? nullptr : &slots_[static_cast<std::size_t>(i)].kv.second;
    }
    V* TryGet(const K& key) {
        int i = Find(key);
        return i < 0 ? nullptr : &slots_[static_cast<std::size_t>(i)].kv.second;
    }
    V GetOr(const K& key, V fallback) const {
        const V* v = TryGet(key);
        return v ? *v : fallback;
    }

    // Adding a key that is present is a programming error, as in the runtime.
    void Add(const K& key, V value) {
        if (Find(key) >= 0) throw std::logic_error("SlotDictionary: duplicate key");
        Insert(key, std::move(value));
    }
    // Sets or adds.
    void Set(const K& key, V value) {
        int i = Find(key);
        if (i >= 0) {
            slots_[static_cast<std::size_t>(i)].kv.second = std::move(value);
            ++version_;
            return;
        }
        Insert(key, std::move(value));
    }
    V& operator[](const K& key) {
        int i = Find(key);
        if (i < 0) {
            Insert(key, V{});
            i = Find(key);
        }
        return slots_[static_cast<std::size_t>(i)].kv.second;
    }

    bool Remove(const K& key) {
        int i = Find(key);
        if (i < 0) return false;
        auto& s = slots_[static_cast<std::size_t>(i)];
        s.used = false;
        s.kv = value_type{};
        s.nextFree = freeList_;
        freeList_ = i;
        --count_;
        ++version_;
        return true;
    }

    void Clear() {
        if (slots_.empty()) return;
        slots_.clear();
        freeList_ = -1;
        count_ = 0;
        ++version_;
    }

    // Entries in slot order.
    std::vector<value_type> Entries() const {
        std::vector<value_type> out;
        out.reserve(count_);
        for (const auto& s : slots_)
            if (s.used) out.push_back(s.kv);
        return out;
    }
    std::vector<K> Keys() const {
        std::vector<K> out;
        for (const auto& s : slots_)
            if (s.used) out.push_back(s.kv.first);
        return out;
    }

    template <typename F>
    void ForEach(F&& f) const {
        for (const auto& s : slots_)
            if (s.used) f(s.kv.first, s.kv.second);
    }

    // Counts every change, like the runtime's dictionary version.
    std::int32_t version() const { return version_; }
    // Bucket count of the runtime's dictionary with this history: 0 before the first
    // insertion, then the smallest of its primes that holds every slot ever used.
    std::int32_t hashSize() const { return hashSize_; }

    // Rebuilds from stored entries in their stored order (loading a slot).
    void Assign(const std::vector<value_type>& entries, std::int32_t version, std::int32_t hashSize) {
        slots_.clear();
        freeList_ = -1;
        count_ = 0;
        for (const auto& kv : entries) {
            if (Find(kv.first) >= 0)
                throw std::invalid_argument("SlotDictionary: duplicate key in stored entries");
            slots_.push_back(Slot{kv, true, -1});
            ++count_;
        }
        version_ = version;
        hashSize_ = hashSize;
        if (hashSize_ < static_cast<std::int32_t>(slots_.size()))
            hashSize_ = NextPrime(static_cast<std::int32_t>(slots_.size()));
    }

    bool operator==(const SlotDictionary& o) const { return Entries() == o.Entries(); }

  private:
    struct Slot {
        value_type kv;
        bool used = false;
        int nextFree = -1;
    };

    int Find(const K& key) const {
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].used && slots_[i].kv.first == key) return static_cast<int>(i);
        return -1;
    }

    void Insert(const K& key, V value) {
        if (hashSize_ == 0) hashSize_ = 3;
        if (freeList_ >= 0) {
            auto& s = slots_[static_cast<std::size_t>(freeList_)];
            int next = s.nextFree;
            s = Slot{value_type{key, std::move(value)}, true, -1};
            freeList_ = next;
        } else {
            if (static_cast<std::int32_t>(slots_.size()) == hashSize_) hashSize_ = NextPrime(2 * hashSize_);
            slots_.push_back(Slot{value_type{key, std::move(value)}, true, -1});
        }
        ++count_;
        ++version_;
    }

    static std::int32_t NextPrime(std::int32_t min) {
        static constexpr std::int32_t primes[] = {3,   7,   11,  17,  23,  29,  37,  47,  59,  71,  89, 107,
                                                  131, 163, 197, 239, 293, 353, 431, 521, 631, 761, 919};
        for (auto p : primes)
            if (p >= min) return p;
        for (std::int32_t c = min | 1;; c += 2) {
            bool prime = true;
            for (std::int32_t d = 3; d * d <= c; d += 2)
                if (c % d == 0) {
                    prime = false;
                    break;
                }
            if (prime) return c;
        }
    }

    std::vector<Slot> slots_;
    int freeList_ = -1;
    std::size_t count_ = 0;
    std::int32_t version_ = 0;
    std::int32_t hashSize_ = 0;
};

}  // namespace QVTPC
