/*
 * Owns a sequence of heap items through unique_ptr, so Clear, Delete, DeleteRange and destruction
 * free them, while callers work with the raw pointers handed out. Index access is checked and
 * throws platform::EListError outside [0, Count); Delete and Swap validate through Items before
 * changing anything. Copying is deleted and moving is allowed, and the virtual destructor serves
 * derived lists such as TAttributeList.
 */
#pragma once
// A list that owns its items: Clear and destruction free every item.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/exception.h"

namespace html {

template <typename T>
class TFreeList {
public:
    TFreeList() = default;
    TFreeList(const TFreeList&) = delete;
    TFreeList& operator=(const TFreeList&) = delete;
    TFreeList(TFreeList&&) noexcept = default;
    TFreeList& operator=(TFreeList&&) noexcept = default;
    virtual ~TFreeList() = default;

    // Takes ownership; returns the item.
    T* Add(std::unique_ptr<T> item)
    {
        // The vector holds pointers, so growing it moves only the unique_ptrs; pointers returned
        // earlier stay valid until their item is removed.
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    template <typename... Args>
    T* Emplace(Args&&... args)
    {
        return Add(std::make_unique<T>(std::forward<Args>(args)...));
    }
    int Count() const { return int(m_items.size()); }
    bool Empty() const { return m_items.empty(); }
    // Checked access.
    T* Items(int index) const
    {
        if (index < 0 || index >= Count())
            throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
        return m_items[std::size_t(index)].get();
    }
    T* operator[](int index) const { return Items(index); }
    void Delete(int index)
    {
        // Called only for its bounds check, so a bad index throws before erase.
        Items(index);
        m_items.erase(m_items.begin() + index);
    }
    // Frees the items [From, To).
    void DeleteRange(int From, int To)
    {
        // From == To is accepted and removes nothing.
        if (From < 0 || To > Count() || From > To)
            throw platform::EListError("List index out of bounds (" + std::to_string(From) + ")");
        m_items.erase(m_items.begin() + From, m_items.begin() + To);
    }
    void Clear() { m_items.clear(); }
    // Exchanges the items at A and B.
    void Swap(int A, int B)
    {
        Items(A);
        Items(B);
        std::swap(m_items[std::size_t(A)], m_items[std::size_t(B)]);
    }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<std::unique_ptr<T>> m_items;
};

} // namespace html
