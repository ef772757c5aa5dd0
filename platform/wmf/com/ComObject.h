#pragma once
// Reference counting and QueryInterface for our COM objects. Derived classes
// list the interfaces they implement; interfaces reached only as the base of
// another (IWMMediaProps under IWMInputMediaProps) are answered by
// QueryBase.
#include <windows.h>

#include <atomic>
#include <tuple>

namespace tamo::wmf {

template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == __uuidof(IUnknown)) {
            *out = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            ((*out == nullptr && iid == __uuidof(Interfaces) ? (*out = static_cast<Interfaces*>(this))
                                                             : nullptr),
             ...);
            if (!*out)
                *out = QueryBase(iid);
        }
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

protected:
    virtual ~ComObject() = default;
    virtual void* QueryBase(REFIID) { return nullptr; }

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    std::atomic<ULONG> m_references{1};
};

}  // namespace tamo::wmf
