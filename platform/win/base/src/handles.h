// Kernel-object handles of the base layer: every HANDLE given out is registered here, so a stale or
// foreign handle is refused instead of being dereferenced.
#pragma once

#include <memory>

#include "win/types.h"

namespace winbase {

class KernelObject {
public:
    enum class Kind { Event, Thread, Find, File };
    explicit KernelObject(Kind k) : kind(k) {}
    virtual ~KernelObject() = default;
    const Kind kind;
};

// Registers the object and returns its handle.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> obj);
// The object of a handle (kept alive by the returned pointer), or null.
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);
// Unregisters; false when the handle was not registered.
bool UnregisterHandle(HANDLE h);

template <typename T> std::shared_ptr<T> LookupAs(HANDLE h, KernelObject::Kind kind)
{
    std::shared_ptr<KernelObject> o = LookupHandle(h);
    if (!o || o->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(o);
}

}  // namespace winbase
