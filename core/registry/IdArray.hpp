// Read-only array of record identities as the registry's proximity tables hand it out.
// The storage is shared and never changed after it is published, so a caller may keep
// the array as long as it likes (it keeps its storage alive) while the calculator moves
// on to newer tables. Copying one is cheap: it shares the storage.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace QVTPC {

class IdArray {
  public:
    IdArray() = default;
    // Takes ownership of a freshly built list.
    explicit IdArray(std::vector<int> ids) {
        if (ids.empty()) return;
        auto owned = std::make_shared<const std::vector<int>>(std::move(ids));
        size_ = owned->size();
        data_ = std::shared_ptr<const int>(owned, owned->data());
    }
    // A view into storage owned by `owner` (the cycle's flat table).
    IdArray(std::shared_ptr<const void> owner, const int* first, std::size_t count)
        : data_(count == 0 ? nullptr : std::shared_ptr<const int>(std::move(owner), first)), size_(count) {}

    const int* begin() const { return data_.get(); }
    const int* end() const { return data_.get() + size_; }
    const int* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int operator[](std::size_t i) const { return data_.get()[i]; }
    std::span<const int> span() const { return {data_.get(), size_}; }
    std::vector<int> ToVector() const { return {begin(), end()}; }

    // True when both name the very same published storage (not just equal contents).
    bool SameStorage(const IdArray& o) const { return data_ == o.data_ && size_ == o.size_; }

    friend bool operator==(const IdArray& a, const std::vector<int>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

  private:
    std::shared_ptr<const int> data_;
    std::size_t size_ = 0;
};

}  // namespace QVTPC
