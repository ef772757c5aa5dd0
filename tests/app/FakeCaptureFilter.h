/*
 * Answers DirectShow's enumeration calls from lists held in memory, so code that walks from a
 * filter to its pins and their media types can run without a device. Filter::EnumPins hands out a
 * Pins enumerator, whose Next yields the pins; each Pin tells its direction and hands out a
 * MediaTypes enumerator, whose Next yields fresh copies of the type records. Filter and pins keep
 * bare pointers, so the type records must outlive the pins, and the pins must outlive the filter
 * and its enumerators. Calls off this path return E_NOTIMPL or E_NOINTERFACE.
 */
#pragma once
// A capture filter stand-in for the frame-size query: pins with fixed
// directions and media types, nothing else. Lives on the test's stack; the
// enumerators it hands out are counted COM objects.
#include <windows.h>
#define NO_DSHOW_STRSAFE
#include <dshow.h>
#include <dvdmedia.h>

#include <cstring>
#include <vector>

namespace fake {

// Copies a media type the way a pin hands it out: the caller frees the
// record and its format block with CoTaskMemFree.
inline AM_MEDIA_TYPE* CopyType(const AM_MEDIA_TYPE& type)
{
    auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    *copy = type;
    // The assignment above also copied the pbFormat pointer, which still refers to the source's
    // block. The copy needs a block of its own, or the caller's CoTaskMemFree would hit memory
    // that belongs to the test.
    if (type.cbFormat) {
        copy->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(type.cbFormat));
        std::memcpy(copy->pbFormat, type.pbFormat, type.cbFormat);
    }
    return copy;
}

// Holds the list, the position and the reference count for both enumerators. Next is left to the
// derived classes because handing out an item differs: a media type is copied, a pin gets a
// reference.
template <class Interface, class Item>
class Enumerator : public Interface {
public:
    explicit Enumerator(std::vector<Item> items) : m_items(std::move(items)) {}
    virtual ~Enumerator() = default;

    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local because m_refs no longer exists once the object has
        // deleted itself.
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        // The position may run past the end; Next then finds nothing to give. With 3 items and the
        // position at 2, Skip(1) lands on 3 and returns S_OK, while Skip(2) lands on 4 and returns
        // S_FALSE.
        m_next += count;
        return m_next <= m_items.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Interface**) override { return E_NOTIMPL; }

protected:
    std::vector<Item> m_items;
    size_t m_next = 0;
    // Starts at 1 for the caller that receives the new enumerator, so a single Release without any
    // AddRef deletes it.
    ULONG m_refs = 1;
};

class MediaTypes : public Enumerator<IEnumMediaTypes, const AM_MEDIA_TYPE*> {
public:
    using Enumerator::Enumerator;
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override
    {
        ULONG got = 0;
        // Stops at whichever ends first, the request or the list. With one type and count 1, the
        // first call returns S_OK with 1 fetched, and the second returns S_FALSE with 0, which
        // ends a caller's loop.
        for (; got < count && m_next < m_items.size(); ++got)
            types[got] = CopyType(*m_items[m_next++]);
        // COM lets a caller that asks for one item pass null here.
        if (fetched)
            *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
};

class Pin : public IPin {
public:
    Pin(PIN_DIRECTION direction, std::vector<const AM_MEDIA_TYPE*> types)
        : m_direction(direction), m_types(std::move(types))
    {}
    virtual ~Pin() = default;

    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed answers instead of a count: the owner decides the pin's lifetime, so Release must
    // never delete it, however often it is called.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
    STDMETHODIMP ConnectedTo(IPin**) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override
    {
        *direction = m_direction;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    // Each call makes a separate enumerator with its own copy of the pointer list, starting at the
    // first type. The caller owns its one reference and must Release it.
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override
    {
        *types = new MediaTypes(m_types);
        return S_OK;
    }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return E_NOTIMPL; }
    STDMETHODIMP BeginFlush() override { return E_NOTIMPL; }
    STDMETHODIMP EndFlush() override { return E_NOTIMPL; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return E_NOTIMPL; }

private:
    PIN_DIRECTION m_direction;
    std::vector<const AM_MEDIA_TYPE*> m_types;
};

class Pins : public Enumerator<IEnumPins, IPin*> {
public:
    using Enumerator::Enumerator;
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override
    {
        ULONG got = 0;
        for (; got < count && m_next < m_items.size(); ++got) {
            pins[got] = m_items[m_next++];
            // The caller releases each pin it receives. Pin ignores this, but the list takes any
            // IPin, and one that really counts would otherwise lose a reference too many.
            pins[got]->AddRef();
        }
        if (fetched)
            *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
};

class Filter : public IBaseFilter {
public:
    // Takes no references on the pins and never releases them; they stay the property of whoever
    // built the list.
    explicit Filter(std::vector<IPin*> pins) : m_pins(std::move(pins)) {}
    virtual ~Filter() = default;

    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP Stop() override { return E_NOTIMPL; }
    STDMETHODIMP Pause() override { return E_NOTIMPL; }
    STDMETHODIMP Run(REFERENCE_TIME) override { return E_NOTIMPL; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
    STDMETHODIMP GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
    STDMETHODIMP EnumPins(IEnumPins** pins) override
    {
        *pins = new Pins(m_pins);
        return S_OK;
    }
    STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

private:
    std::vector<IPin*> m_pins;
};

}  // namespace fake
