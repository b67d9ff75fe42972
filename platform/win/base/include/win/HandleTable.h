// A table of open objects behind the handles a C API gives out. Handles are numbers, never
// addresses, and a number is never given out twice: a stale handle finds nothing and can never
// reach an object opened after it was closed.
//
// The handle type is an integer (numbers from 1) or an opaque pointer type. A kind tag (1..15)
// fills the low four bits of every number, so tables of different kinds never share a number,
// and a handle of one kind finds nothing in the table of another. No handle is zero or null.
//
// Thread-safe. Objects are shared: a call that found one keeps it alive after Remove, and Remove
// and TakeAll hand the objects back so that they are destroyed outside the table's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace winbase {

template <typename Handle, typename T> class HandleTable {
    static_assert(std::is_pointer_v<Handle> || std::is_integral_v<Handle>,
                  "a handle is an integer or an opaque pointer");

public:
    static constexpr unsigned kTagBits = 4;

    // kindTag 0: handles 1, 2, 3, ...; 1..15: (n << 4) | kindTag.
    explicit HandleTable(unsigned kindTag = 0) : m_tag(kindTag & ((1u << kTagBits) - 1)) {}

    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Registers the object under a new handle. A null object, or a table that has given out every
    // number its handle type can hold, gets no handle (null or 0) and the object is not kept.
    Handle Add(std::shared_ptr<T> object)
    {
        if (!object) {
            return Handle{};
        }
        std::lock_guard lock(m_mutex);
        if (m_count >= MaxCount()) {
            return Handle{};
        }
        const std::uint64_t id = Number(++m_count);
        m_items.emplace(id, std::move(object));
        return ToHandle(id);
    }

    // The object of a handle, or null for a null, stale or foreign one.
    std::shared_ptr<T> Find(Handle h) const
    {
        const std::uint64_t id = ToId(h);
        if (id == 0) {
            return nullptr;
        }
        std::lock_guard lock(m_mutex);
        auto it = m_items.find(id);
        return it == m_items.end() ? nullptr : it->second;
    }

    // Takes the object out of the table; null when the handle names nothing. The handle is dead
    // from here on, whoever still holds the object.
    std::shared_ptr<T> Remove(Handle h)
    {
        const std::uint64_t id = ToId(h);
        if (id == 0) {
            return nullptr;
        }
        std::lock_guard lock(m_mutex);
        auto it = m_items.find(id);
        if (it == m_items.end()) {
            return nullptr;
        }
        std::shared_ptr<T> object = std::move(it->second);
        m_items.erase(it);
        return object;
    }

    // Empties the table (closing everything at unload) and hands back what it held.
    std::vector<std::shared_ptr<T>> TakeAll()
    {
        std::unordered_map<std::uint64_t, std::shared_ptr<T>> items;
        {
            std::lock_guard lock(m_mutex);
            items.swap(m_items);
        }
        std::vector<std::shared_ptr<T>> values;
        values.reserve(items.size());
        for (auto& item : items) {
            values.push_back(std::move(item.second));
        }
        return values;
    }

    // The objects open now, for a call that visits each of them.
    std::vector<std::shared_ptr<T>> All() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<T>> values;
        values.reserve(m_items.size());
        for (const auto& item : m_items) {
            values.push_back(item.second);
        }
        return values;
    }

    std::size_t Size() const
    {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

private:
    static constexpr std::uint64_t MaxHandleValue()
    {
        if constexpr (std::is_pointer_v<Handle>) {
            return std::numeric_limits<std::uintptr_t>::max();
        } else {
            return static_cast<std::uint64_t>(std::numeric_limits<Handle>::max());
        }
    }

    std::uint64_t MaxCount() const { return m_tag == 0 ? MaxHandleValue() : MaxHandleValue() >> kTagBits; }
    std::uint64_t Number(std::uint64_t n) const { return m_tag == 0 ? n : (n << kTagBits) | m_tag; }

    static Handle ToHandle(std::uint64_t id)
    {
        if constexpr (std::is_pointer_v<Handle>) {
            return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(id));
        } else {
            return static_cast<Handle>(id);
        }
    }

    // 0 for null and for numbers no table gives out (negative integers).
    static std::uint64_t ToId(Handle h)
    {
        if constexpr (std::is_pointer_v<Handle>) {
            return reinterpret_cast<std::uintptr_t>(h);
        } else {
            return h > 0 ? static_cast<std::uint64_t>(h) : 0;
        }
    }

    mutable std::mutex m_mutex;
    const std::uint64_t m_tag;
    std::uint64_t m_count = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<T>> m_items;
};

}  // namespace winbase
