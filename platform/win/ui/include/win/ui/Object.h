/*
 * Each class using DECLARE_DYNAMIC / IMPLEMENT_DYNAMIC gets one static CRuntimeClass record that
 * points at its base class's record. IsKindOf follows that chain from the object's most-derived
 * record.
 */
#pragma once
// Run-time class information for IsKindOf checks of the layer's and the program's window classes.

#include <win/types.h>

// Records are compared by address, never by name, so each class has exactly one record.
struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
    bool IsDerivedFrom(const CRuntimeClass* pBase) const noexcept
    {
        // The walk starts at this record, so a class counts as derived from itself, and it stops
        // at the first null base pointer.
        for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass) {
            if (p == pBase) {
                return true;
            }
        }
        return false;
    }
};

// Token pasting turns a class name into its record, for example RUNTIME_CLASS(CObject) into
// CObject::classCObject.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                                                    \
public:                                                                                                                \
    static const CRuntimeClass class##class_name;                                                                      \
    const CRuntimeClass* GetRuntimeClass() const override;

// The base class must also have a record. Because the record holds only a string literal and the
// address of another static, it is constant-initialised and needs no ordering across files.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                                 \
    const CRuntimeClass class_name::class##class_name = {#class_name, RUNTIME_CLASS(base_class_name)};                 \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

// No creation function is recorded, so the DYNCREATE forms add nothing beyond DYNAMIC.
#define DECLARE_DYNCREATE(class_name) DECLARE_DYNAMIC(class_name)
#define IMPLEMENT_DYNCREATE(class_name, base_class_name) IMPLEMENT_DYNAMIC(class_name, base_class_name)

class CObject {
public:
    static const CRuntimeClass classCObject;
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // A class without DECLARE_DYNAMIC reports its nearest declared base's record through the
    // virtual call.
    BOOL IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass) ? TRUE : FALSE; }

protected:
    CObject() = default;
};
