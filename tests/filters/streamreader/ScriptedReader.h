/*
 * Stands between the filter and a real reader and passes calls on, stepping in where a test wants
 * another outcome. A test sets the static switches, and the filter then makes its reader through
 * Create, which notes the new object in s_last. Through s_last the test reaches the callback
 * stored by Open and the number of starts. The switches belong to the whole process, so a test has
 * to set or reset them before it relies on them.
 */
#pragma once
// A Windows Media reader for the filter's tests: our reader underneath, with
// Open scripted (forwarded, failing at once, never answering, or answering
// with a failing status) and the callback the filter gave it kept, so a test
// can play the reader's statuses itself.
#include <atomic>

#include "platform/wmf/com/ComObject.h"
#include "platform/wmf/com/WmfApi.h"

namespace morvu::testing {

enum class OpenScript { Forward = 1, FailAtOnce, NoStatus, FailingStatus };

class ScriptedReader final : public tamo::wmf::ComObject<IWMReader> {
public:
    static constexpr HRESULT kOpenFailure = NS_E_FILE_NOT_FOUND;
    static constexpr HRESULT kStatusFailure = E_ACCESSDENIED;

    // These are static because the filter is given just the plain function Create, which has no
    // object to carry settings. They are atomic so that they can be read and written from
    // different threads.
    static inline std::atomic<OpenScript> s_script{OpenScript::Forward};
    static inline std::atomic<ScriptedReader*> s_last{nullptr};
    static inline std::atomic<bool> s_failCreation{false};

    static HRESULT Create(IWMReader** out)
    {
        *out = nullptr;
        // Fails before a reader exists, so s_last still names whichever reader it named before.
        if (s_failCreation)
            return E_ACCESSDENIED;
        IWMReader* inner = nullptr;
        const HRESULT hr = tamo::wmf::CreateReader(&inner);
        if (FAILED(hr))
            return hr;
        // The wrapper takes over the reference that CreateReader returned and gives it up in its
        // destructor.
        auto* reader = new ScriptedReader(inner);
        // No reference is taken here. The pointer is good for as long as the filter keeps the
        // reader, and the destructor clears it.
        s_last = reader;
        *out = reader;
        return S_OK;
    }

    IWMReaderCallback* Callback() const { return m_callback; }
    int Starts() const { return m_starts; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // The wrapper answers for the reader interface itself, so that Open and Start come through
        // here. Other interfaces come from the inner reader, and calls made on them are neither
        // scripted nor counted.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IWMReader))
            return ComObject::QueryInterface(iid, out);
        return m_inner->QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE Open(const WCHAR* url, IWMReaderCallback* callback, void* context) override
    {
        // Stored before the script is looked at, so the callback is known even when Open then
        // fails.
        m_callback = callback;
        switch (s_script.load()) {
            case OpenScript::FailAtOnce:
                return kOpenFailure;
            case OpenScript::NoStatus:
                // Reports success but never calls back, which leaves the caller to its own time
                // limit.
                return S_OK;
            case OpenScript::FailingStatus: {
                DWORD value = 0;
                // The status arrives on the caller's thread before Open has returned, so the
                // filter must be ready for it by the time it calls Open.
                callback->OnStatus(WMT_OPENED, kStatusFailure, WMT_TYPE_DWORD,
                                   reinterpret_cast<BYTE*>(&value), context);
                return S_OK;
            }
            case OpenScript::Forward:
                break;
        }
        return m_inner->Open(url, callback, context);
    }
    HRESULT STDMETHODCALLTYPE Close() override { return m_inner->Close(); }
    HRESULT STDMETHODCALLTYPE GetOutputCount(DWORD* outputs) override
    {
        return m_inner->GetOutputCount(outputs);
    }
    HRESULT STDMETHODCALLTYPE GetOutputProps(DWORD output, IWMOutputMediaProps** props) override
    {
        return m_inner->GetOutputProps(output, props);
    }
    HRESULT STDMETHODCALLTYPE SetOutputProps(DWORD output, IWMOutputMediaProps* props) override
    {
        return m_inner->SetOutputProps(output, props);
    }
    HRESULT STDMETHODCALLTYPE GetOutputFormatCount(DWORD output, DWORD* formats) override
    {
        return m_inner->GetOutputFormatCount(output, formats);
    }
    HRESULT STDMETHODCALLTYPE GetOutputFormat(DWORD output, DWORD format,
                                              IWMOutputMediaProps** props) override
    {
        return m_inner->GetOutputFormat(output, format, props);
    }
    HRESULT STDMETHODCALLTYPE Start(QWORD start, QWORD duration, float rate, void* context) override
    {
        // Counted before the call is passed on, so a start that the inner reader refuses counts as
        // well.
        ++m_starts;
        return m_inner->Start(start, duration, rate, context);
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return m_inner->Stop(); }
    HRESULT STDMETHODCALLTYPE Pause() override { return m_inner->Pause(); }
    HRESULT STDMETHODCALLTYPE Resume() override { return m_inner->Resume(); }

private:
    explicit ScriptedReader(IWMReader* inner) : m_inner(inner) {}
    ~ScriptedReader() override
    {
        // A newer reader may have taken the place already, and its entry must stay.
        if (s_last == this)
            s_last = nullptr;
        m_inner->Release();
    }

    IWMReader* m_inner;
    IWMReaderCallback* m_callback = nullptr;  // the filter's, which outlives this reader
    std::atomic<int> m_starts{0};
};

}  // namespace morvu::testing
