#pragma once
// Base of the process-wide static objects (shared fonts, theme store, user store). Each class has one
// instance, built at program start and destroyed at exit; the constructor does all the loading, the
// destructor all the freeing. The most recently built live object of a class is the current one, so a
// test may put a store of its own in place for its lifetime; the previous one is current again when it
// goes.

template <typename T> class CStaticObject {
public:
    CStaticObject(const CStaticObject&) = delete;
    CStaticObject& operator=(const CStaticObject&) = delete;

    // The current instance; nullptr before the first is built and after the last is gone.
    static T* GetInstance() noexcept { return static_cast<T*>(s_pCurrent); }

protected:
    CStaticObject() noexcept : m_pPrevious(s_pCurrent) { s_pCurrent = this; }
    virtual ~CStaticObject()
    {
        if (s_pCurrent == this) {
            s_pCurrent = m_pPrevious;
        }
    }

private:
    CStaticObject* m_pPrevious;
    static inline CStaticObject* s_pCurrent = nullptr;
};
