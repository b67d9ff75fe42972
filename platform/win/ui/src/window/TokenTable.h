#pragma once
// Private: handles of the layer's own objects (menus, image lists, dropped files) are numbers from a
// table, as window handles are, never object pointers. A stale handle finds nothing, and numbers
// are never reused, so it cannot reach a newer object either.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace win::ui {

template <typename Handle, typename Data>
class TokenTable {
public:
    // The kind's tag (1..15) fills the low bits of its numbers, so a handle of one kind never names
    // an object of another, nor a window (window numbers end in zero bits).
    explicit TokenTable(uintptr_t kindTag) : m_tag(kindTag & 0xF) {}

    Handle Add(std::unique_ptr<Data> data)
    {
        std::lock_guard lock(m_mutex);
        const uintptr_t id = (++m_count << 4) | m_tag;
        m_items.emplace(id, std::move(data));
        return reinterpret_cast<Handle>(id);
    }

    // The object of a handle, nullptr for a null or stale one. It lives until Remove, so use it on
    // the thread that removes objects of this kind (or through With).
    Data* Find(Handle h) const
    {
        if (h == nullptr) {
            return nullptr;
        }
        std::lock_guard lock(m_mutex);
        auto it = m_items.find(reinterpret_cast<uintptr_t>(h));
        return it != m_items.end() ? it->second.get() : nullptr;
    }

    // Runs fn with the object (nullptr for a null or stale handle) while no thread can remove it.
    template <typename Fn>
    auto With(Handle h, Fn&& fn) const
    {
        std::lock_guard lock(m_mutex);
        auto it = h != nullptr ? m_items.find(reinterpret_cast<uintptr_t>(h)) : m_items.end();
        return fn(it != m_items.end() ? it->second.get() : nullptr);
    }

    // Takes the object out of the table; nullptr for a null or stale handle.
    std::unique_ptr<Data> Remove(Handle h)
    {
        if (h == nullptr) {
            return nullptr;
        }
        std::lock_guard lock(m_mutex);
        auto it = m_items.find(reinterpret_cast<uintptr_t>(h));
        if (it == m_items.end()) {
            return nullptr;
        }
        std::unique_ptr<Data> data = std::move(it->second);
        m_items.erase(it);
        return data;
    }

private:
    mutable std::mutex m_mutex;
    const uintptr_t m_tag;
    uintptr_t m_count = 0;
    std::unordered_map<uintptr_t, std::unique_ptr<Data>> m_items;
};

} // namespace win::ui
