#pragma once
// The asynchronous reader: opens a recording through our ASF demuxer, exposes
// one output per stream (delivered as stored), and after Start delivers every
// sample on a delivery thread of its output, statuses in order on a thread of
// their own. Start seeks to the latest clean point of the seeking stream at or
// before the start time, so samples before the start come first (the caller
// treats them as preroll). Playback follows the wall clock from the start
// time unless the caller provides the clock (DeliverTime / OnTime); then
// stream samples go out in file order from the reading thread, which also
// calls OnTime.
//
// Outputs carry the samples as stored, except Motion JPEG video, which is
// offered decoded to YUY2 first (the colour converter's input) and as stored
// second; stream samples are always as stored.
#include <windows.h>
#include <nserror.h>
#include <wmsdkidl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/wmf/asf/AsfDemuxer.h"
#include "platform/wmf/codec/MjpegDecoder.h"
#include "platform/ui/ComPtr.h"
#include "platform/wmf/com/ComObject.h"
#include "platform/wmf/com/WmHeaderInfo.h"
#include "platform/wmf/com/WmProfile.h"
#include "platform/wmf/com/WorkQueue.h"

namespace tamo::wmf {

class WmReader final : public ComObject<IWMReader, IWMReaderAdvanced2, IWMHeaderInfo3, IWMProfile> {
public:
    // Samples waiting for an output's delivery thread before the reading thread waits.
    static constexpr size_t kMaxQueuedSamples = 32;
    // How far ahead of the wall clock samples are handed out.
    static constexpr int64_t kDeliveryLeadMs = 500;

    WmReader();
    ~WmReader() override;

    // IWMReader
    HRESULT STDMETHODCALLTYPE Open(const WCHAR* url, IWMReaderCallback* callback, void* context) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE GetOutputCount(DWORD* outputs) override;
    HRESULT STDMETHODCALLTYPE GetOutputProps(DWORD output, IWMOutputMediaProps** props) override;
    HRESULT STDMETHODCALLTYPE SetOutputProps(DWORD output, IWMOutputMediaProps* props) override;
    HRESULT STDMETHODCALLTYPE GetOutputFormatCount(DWORD output, DWORD* formats) override;
    HRESULT STDMETHODCALLTYPE GetOutputFormat(DWORD output, DWORD format,
                                              IWMOutputMediaProps** props) override;
    HRESULT STDMETHODCALLTYPE Start(QWORD start, QWORD duration, float rate, void* context) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Resume() override;
    // IWMReaderAdvanced
    HRESULT STDMETHODCALLTYPE SetUserProvidedClock(WINBOOL userClock) override;
    HRESULT STDMETHODCALLTYPE GetUserProvidedClock(WINBOOL* userClock) override;
    HRESULT STDMETHODCALLTYPE DeliverTime(QWORD time) override;
    HRESULT STDMETHODCALLTYPE SetManualStreamSelection(WINBOOL selection) override;
    HRESULT STDMETHODCALLTYPE GetManualStreamSelection(WINBOOL* selection) override;
    HRESULT STDMETHODCALLTYPE SetStreamsSelected(WORD count, WORD* streams,
                                                 WMT_STREAM_SELECTION* selections) override;
    HRESULT STDMETHODCALLTYPE GetStreamSelected(WORD stream, WMT_STREAM_SELECTION* selection) override;
    HRESULT STDMETHODCALLTYPE SetReceiveSelectionCallbacks(WINBOOL callbacks) override;
    HRESULT STDMETHODCALLTYPE GetReceiveSelectionCallbacks(WINBOOL* callbacks) override;
    HRESULT STDMETHODCALLTYPE SetReceiveStreamSamples(WORD stream, WINBOOL receive) override;
    HRESULT STDMETHODCALLTYPE GetReceiveStreamSamples(WORD stream, WINBOOL* receive) override;
    HRESULT STDMETHODCALLTYPE SetAllocateForOutput(DWORD output, WINBOOL allocate) override;
    HRESULT STDMETHODCALLTYPE GetAllocateForOutput(DWORD output, WINBOOL* allocate) override;
    HRESULT STDMETHODCALLTYPE SetAllocateForStream(WORD stream, WINBOOL allocate) override;
    HRESULT STDMETHODCALLTYPE GetAllocateForStream(WORD stream, WINBOOL* allocate) override;
    HRESULT STDMETHODCALLTYPE GetStatistics(WM_READER_STATISTICS* statistics) override;
    HRESULT STDMETHODCALLTYPE SetClientInfo(WM_READER_CLIENTINFO* info) override;
    HRESULT STDMETHODCALLTYPE GetMaxOutputSampleSize(DWORD output, DWORD* maxBytes) override;
    HRESULT STDMETHODCALLTYPE GetMaxStreamSampleSize(WORD stream, DWORD* maxBytes) override;
    HRESULT STDMETHODCALLTYPE NotifyLateDelivery(QWORD lateness) override;
    // IWMReaderAdvanced2
    HRESULT STDMETHODCALLTYPE SetPlayMode(WMT_PLAY_MODE mode) override;
    HRESULT STDMETHODCALLTYPE GetPlayMode(WMT_PLAY_MODE* mode) override;
    HRESULT STDMETHODCALLTYPE GetBufferProgress(DWORD* percent, QWORD* buffering) override;
    HRESULT STDMETHODCALLTYPE GetDownloadProgress(DWORD* percent, QWORD* bytes, QWORD* download) override;
    HRESULT STDMETHODCALLTYPE GetSaveAsProgress(DWORD* percent) override;
    HRESULT STDMETHODCALLTYPE SaveFileAs(const WCHAR* path) override;
    HRESULT STDMETHODCALLTYPE GetProtocolName(WCHAR* protocol, DWORD* chars) override;
    HRESULT STDMETHODCALLTYPE StartAtMarker(WORD marker, QWORD duration, float rate, void* context) override;
    HRESULT STDMETHODCALLTYPE GetOutputSetting(DWORD output, LPCWSTR name, WMT_ATTR_DATATYPE* type,
                                               BYTE* value, WORD* length) override;
    HRESULT STDMETHODCALLTYPE SetOutputSetting(DWORD output, LPCWSTR name, WMT_ATTR_DATATYPE type,
                                               const BYTE* value, WORD length) override;
    HRESULT STDMETHODCALLTYPE Preroll(QWORD start, QWORD duration, float rate) override;
    HRESULT STDMETHODCALLTYPE SetLogClientID(WINBOOL log) override;
    HRESULT STDMETHODCALLTYPE GetLogClientID(WINBOOL* log) override;
    HRESULT STDMETHODCALLTYPE StopBuffering() override;
    HRESULT STDMETHODCALLTYPE OpenStream(IStream* stream, IWMReaderCallback* callback,
                                         void* context) override;
    // IWMHeaderInfo (read only)
    HRESULT STDMETHODCALLTYPE GetAttributeCount(WORD stream, WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAttributeByIndex(WORD index, WORD* stream, WCHAR* name, WORD* nameChars,
                                                  WMT_ATTR_DATATYPE* type, BYTE* value,
                                                  WORD* length) override;
    HRESULT STDMETHODCALLTYPE GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type,
                                                 BYTE* value, WORD* length) override;
    HRESULT STDMETHODCALLTYPE SetAttribute(WORD stream, LPCWSTR name, WMT_ATTR_DATATYPE type,
                                           const BYTE* value, WORD length) override;
    HRESULT STDMETHODCALLTYPE GetMarkerCount(WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetMarker(WORD index, WCHAR* name, WORD* nameChars, QWORD* time) override;
    HRESULT STDMETHODCALLTYPE AddMarker(LPCWSTR name, QWORD time) override;
    HRESULT STDMETHODCALLTYPE RemoveMarker(WORD index) override;
    HRESULT STDMETHODCALLTYPE GetScriptCount(WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetScript(WORD index, WCHAR* type, WORD* typeChars, WCHAR* command,
                                        WORD* commandChars, QWORD* time) override;
    HRESULT STDMETHODCALLTYPE AddScript(LPCWSTR type, LPCWSTR command, QWORD time) override;
    HRESULT STDMETHODCALLTYPE RemoveScript(WORD index) override;
    // IWMHeaderInfo2: our files carry no codec list.
    HRESULT STDMETHODCALLTYPE GetCodecInfoCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetCodecInfo(DWORD index, WORD* nameChars, WCHAR* name, WORD* descriptionChars,
                                           WCHAR* description, WMT_CODEC_INFO_TYPE* type, WORD* infoBytes,
                                           BYTE* info) override;
    // IWMHeaderInfo3 (read only)
    HRESULT STDMETHODCALLTYPE GetAttributeCountEx(WORD stream, WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAttributeIndices(WORD stream, LPCWSTR name, WORD* language, WORD* indices,
                                                  WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAttributeByIndexEx(WORD stream, WORD index, LPWSTR name, WORD* nameChars,
                                                    WMT_ATTR_DATATYPE* type, WORD* language, BYTE* value,
                                                    DWORD* length) override;
    HRESULT STDMETHODCALLTYPE ModifyAttribute(WORD stream, WORD index, WMT_ATTR_DATATYPE type, WORD language,
                                              const BYTE* value, DWORD length) override;
    HRESULT STDMETHODCALLTYPE AddAttribute(WORD stream, LPCWSTR name, WORD* index, WMT_ATTR_DATATYPE type,
                                           WORD language, const BYTE* value, DWORD length) override;
    HRESULT STDMETHODCALLTYPE DeleteAttribute(WORD stream, WORD index) override;
    HRESULT STDMETHODCALLTYPE AddCodecInfo(LPCWSTR name, LPCWSTR description, WMT_CODEC_INFO_TYPE type,
                                           WORD infoBytes, BYTE* info) override;

    // IWMProfile: the open file's streams, read only.
    HRESULT STDMETHODCALLTYPE GetVersion(WMT_VERSION* version) override;
    HRESULT STDMETHODCALLTYPE GetName(WCHAR* name, DWORD* chars) override;
    HRESULT STDMETHODCALLTYPE SetName(const WCHAR* name) override;
    HRESULT STDMETHODCALLTYPE GetDescription(WCHAR* description, DWORD* chars) override;
    HRESULT STDMETHODCALLTYPE SetDescription(const WCHAR* description) override;
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetStream(DWORD index, IWMStreamConfig** config) override;
    HRESULT STDMETHODCALLTYPE GetStreamByNumber(WORD number, IWMStreamConfig** config) override;
    HRESULT STDMETHODCALLTYPE RemoveStream(IWMStreamConfig* config) override;
    HRESULT STDMETHODCALLTYPE RemoveStreamByNumber(WORD number) override;
    HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig* config) override;
    HRESULT STDMETHODCALLTYPE ReconfigStream(IWMStreamConfig* config) override;
    HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID type, IWMStreamConfig** config) override;
    HRESULT STDMETHODCALLTYPE GetMutualExclusionCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetMutualExclusion(DWORD index, IWMMutualExclusion** exclusion) override;
    HRESULT STDMETHODCALLTYPE RemoveMutualExclusion(IWMMutualExclusion* exclusion) override;
    HRESULT STDMETHODCALLTYPE AddMutualExclusion(IWMMutualExclusion* exclusion) override;
    HRESULT STDMETHODCALLTYPE CreateNewMutualExclusion(IWMMutualExclusion** exclusion) override;

protected:
    void* QueryBase(REFIID iid) override;

private:
    struct Output {
        uint16_t streamNumber = 0;
        std::vector<asf::MediaType> formats;  // what the output offers; the stored type last
        asf::MediaType type;                  // the one chosen
        std::string connectionName;
        bool selected = true;
        bool streamSamples = false;  // compressed through OnStreamSample
        uint32_t maxSampleBytes = 0;
        std::shared_ptr<MjpegDecoder> decoder;  // used on the delivery thread only
        std::unique_ptr<WorkQueue> delivery;    // null until a sample needs it; then kept until Close
    };
    enum class Playback { kStopped = 1, kRunning, kPaused };

    void PostStatus(WMT_STATUS status, HRESULT hr);
    void StopPlayback();
    void Play(int64_t startMs, uint64_t generation);
    bool WaitToDeliver(int64_t timeMs, int64_t startMs, uint64_t generation);
    void Deliver(size_t output, asf::AsfMediaObject object, bool discontinuity);
    uint64_t Duration100ns(const Output& output, size_t bytes) const;
    void ScanSampleSizes();
    Output* FindOutput(DWORD output);
    template <class Call>
    HRESULT WithProfile(Call call)
    {
        std::lock_guard hold(m_lock);
        return m_profile ? call(*m_profile.Get()) : NS_E_INVALID_REQUEST;
    }
    Output* FindStream(WORD stream);

    // m_lock guards everything below but the demuxer, which only the playing thread uses while it runs.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::unique_ptr<asf::AsfInput> m_input;
    std::unique_ptr<asf::AsfDemuxer> m_demuxer;
    std::wstring m_path;
    WmHeaderInfo m_header;
    ui::ComPtr<WmProfile> m_profile;  // the open file's streams; null while closed
    std::vector<Output> m_outputs;
    ui::ComPtr<IWMReaderCallback> m_callback;
    ui::ComPtr<IWMReaderCallbackAdvanced> m_advanced;
    void* m_context = nullptr;
    std::unique_ptr<WorkQueue> m_statuses;
    std::thread m_player;
    Playback m_playback = Playback::kStopped;
    uint64_t m_generation = 0;  // a new Start or Stop ends the playing thread of an older one
    bool m_userClock = false;
    bool m_manualSelection = false;
    int64_t m_deliverUntilMs = 0;                        // with the user's clock
    std::chrono::steady_clock::time_point m_clockStart;  // wall time of the start time, pauses excluded
    std::chrono::steady_clock::time_point m_pausedAt;
    int64_t m_onTimeSentMs = -1;
    bool m_startedSeen = false;
    bool m_sizesScanned = false;
    std::atomic<uint64_t> m_samplesDelivered{0};
};

}  // namespace tamo::wmf
