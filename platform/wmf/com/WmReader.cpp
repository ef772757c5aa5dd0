/*
 * Plays a local ASF file to an IWMReaderCallback. Open builds the demuxer, one Output per stream
 * and the status queue; Start launches a reading thread that runs Play, which pulls objects from
 * the demuxer, waits in WaitToDeliver until each is due and passes it to Deliver. Samples go out
 * through the output's own queue or straight from the reading thread, statuses through m_statuses.
 * m_lock guards the shared state, m_changed wakes the reading thread, and a raised m_generation
 * tells a run that it is over. Open must come before Start, and Close before another Open.
 */
#include "platform/wmf/com/WmReader.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <new>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/ByteWriter.h"
#include "platform/wmf/codec/ImaAdpcmDecoder.h"
#include "platform/wmf/codec/ReaderFormats.h"
#include "platform/wmf/codec/StreamInput.h"
#include "platform/wmf/com/NssBuffer.h"
#include "platform/wmf/com/WmMediaType.h"
#include "platform/wmf/com/WmOutputProps.h"
#include "platform/wmf/com/WmfApi.h"
#include "platform/wmf/profile/Profile.h"

namespace tamo::wmf {
namespace {

constexpr size_t kMaxQueuedStatuses = 4096;
constexpr size_t kAudioBytesPerSecondOffset = 8;  // WAVEFORMATEX nAvgBytesPerSec
constexpr size_t kVideoFrameTimeOffset = 40;      // VIDEOINFOHEADER AvgTimePerFrame
constexpr WORD kFullQuality = 100;

// The profile the file was written with, as its header describes it.
Profile FileProfile(const asf::AsfFileInfo& info)
{
    Profile profile;
    for (const asf::AsfStreamInfo& stream : info.streams) {
        StreamProfile out;
        out.number = stream.number;
        out.name = Utf16ToUtf8(stream.name);
        // An unnamed stream is called by its number, so stream 2 becomes "2". Open applies the
        // same rule to its outputs; the two must agree, or a caller could not match an output to
        // its profile stream by connection name.
        out.connectionName = stream.name.empty() ? std::to_string(stream.number) : out.name;
        out.bitrate = stream.bitrate;
        out.bufferWindowMs = stream.bufferWindowMs;
        out.mediaType = stream.mediaType;
        profile.streams.push_back(std::move(out));
    }
    return profile;
}

}  // namespace

WmReader::WmReader() = default;

WmReader::~WmReader()
{
    StopPlayback();
    m_outputs.clear();
    m_statuses.reset();
}

// Each cast names the wanted interface before the pointer becomes void*, since the interfaces of
// this object lie at different addresses. IWMReaderAdvanced is reached through IWMReaderAdvanced2,
// which derives from it; an id not handled here gives null.
void* WmReader::QueryBase(REFIID iid)
{
    if (iid == __uuidof(IWMReaderAdvanced))
        return static_cast<IWMReaderAdvanced*>(static_cast<IWMReaderAdvanced2*>(this));
    if (iid == __uuidof(IWMHeaderInfo))
        return static_cast<IWMHeaderInfo*>(this);
    if (iid == __uuidof(IWMHeaderInfo2))
        return static_cast<IWMHeaderInfo2*>(this);
    return nullptr;
}

// The pointer goes into m_outputs, so it may be used only while m_lock is held and the list is not
// rebuilt; an index past the end gives null.
WmReader::Output* WmReader::FindOutput(DWORD output)
{
    return output < m_outputs.size() ? &m_outputs[output] : nullptr;
}

WmReader::Output* WmReader::FindStream(WORD stream)
{
    for (Output& output : m_outputs)
        if (output.streamNumber == stream)
            return &output;
    return nullptr;
}

// The callers hold m_lock. The job takes its own reference to the callback and the context of this
// moment, so a later Start with another context does not change a status already queued. Without a
// queue or a callback, as after Close, the status is dropped.
void WmReader::PostStatus(WMT_STATUS status, HRESULT hr)
{
    if (!m_statuses || !m_callback)
        return;
    ui::ComPtr<IWMReaderCallback> callback = m_callback;
    void* context = m_context;
    m_statuses->Post([callback, context, status, hr] {
        DWORD value = 0;
        callback->OnStatus(status, hr, WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&value), context);
    });
}

// The input and the demuxer are built as locals and become members only at the end of the try
// block. m_demuxer marks an open file, so after a failure the reader still counts as closed and
// Open can be tried again.
HRESULT WmReader::Open(const WCHAR* url, IWMReaderCallback* callback, void* context)
{
    if (!url || !callback)
        return E_INVALIDARG;
    std::lock_guard hold(m_lock);
    if (m_demuxer)
        return NS_E_INVALID_REQUEST;
    const std::filesystem::path path(url);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return NS_E_FILE_NOT_FOUND;
    try {
        auto input = std::make_unique<asf::AsfFileInput>(path);
        // The demuxer reads through a reference to the input. Moving the unique_ptr later does not
        // move the input itself, so the reference stays valid, but the input must outlive the
        // demuxer.
        auto demuxer = std::make_unique<asf::AsfDemuxer>(*input);
        m_header = WmHeaderInfo(demuxer->Info());
        m_profile.Attach(new WmProfile(FileProfile(demuxer->Info())));
        m_outputs.clear();
        for (const asf::AsfStreamInfo& stream : demuxer->Info().streams) {
            Output output;
            output.streamNumber = stream.number;
            output.formats = ReaderOutputFormats(stream.mediaType);
            // The first offered format is the default until SetOutputProps picks another; front()
            // needs the list to hold at least one.
            output.type = output.formats.front();
            output.connectionName =
                stream.name.empty() ? std::to_string(stream.number) : Utf16ToUtf8(stream.name);
            m_outputs.push_back(std::move(output));
        }
        m_input = std::move(input);
        m_demuxer = std::move(demuxer);
    } catch (const asf::AsfError&) {
        m_outputs.clear();
        return NS_E_INVALID_DATA;
    } catch (const std::exception&) {
        m_outputs.clear();
        return E_OUTOFMEMORY;
    }
    m_path = url;
    m_callback = ui::ComPtr<IWMReaderCallback>(callback);
    m_advanced = ui::ComPtr<IWMReaderCallbackAdvanced>();
    // The result is not checked: a callback without this interface leaves m_advanced null, and
    // then stream samples go out through OnSample and no OnTime is sent.
    callback->QueryInterface(__uuidof(IWMReaderCallbackAdvanced),
                             reinterpret_cast<void**>(m_advanced.ReleaseAndGetAddressOf()));
    m_context = context;
    m_sizesScanned = false;
    m_statuses = std::make_unique<WorkQueue>(kMaxQueuedStatuses);
    PostStatus(WMT_OPENED, S_OK);
    return S_OK;
}

// Closes in steps: playback stops, the file and the status queue leave the members under m_lock,
// then the queue is drained with the lock free, since a callback it waits for may itself need the
// lock.
HRESULT WmReader::Close()
{
    {
        std::lock_guard hold(m_lock);
        if (!m_demuxer)
            return NS_E_INVALID_REQUEST;
        // From our own status callback a close would wait for itself; from the reading thread (stream
        // samples on the caller's clock) it would take the file from under it. From an output's delivery
        // thread it goes ahead: that thread is let go and ends when its callback returns.
        if (m_statuses->OnQueueThread() || m_player.get_id() == std::this_thread::get_id())
            return NS_E_INVALID_REQUEST;
    }
    StopPlayback();
    std::unique_ptr<WorkQueue> statuses;
    {
        std::lock_guard hold(m_lock);
        // WMT_CLOSED is posted while m_statuses still holds the queue; after the move PostStatus
        // has nowhere to post, which makes this the last status for the file.
        PostStatus(WMT_CLOSED, S_OK);
        statuses = std::move(m_statuses);
        m_outputs.clear();
        m_profile.Reset();
        // The demuxer goes before the input it reads from.
        m_demuxer.reset();
        m_input.reset();
    }
    statuses->Drain();
    statuses.reset();
    std::lock_guard hold(m_lock);
    m_callback = ui::ComPtr<IWMReaderCallback>();
    m_advanced = ui::ComPtr<IWMReaderCallbackAdvanced>();
    return S_OK;
}

// Ends the current run, if there is one, and leaves the outputs ready for the next. Must be called
// without m_lock: it takes the lock itself, and the reading thread needs it to finish.
void WmReader::StopPlayback()
{
    {
        std::lock_guard hold(m_lock);
        // A run holds the number it was started with, so raising it ends the run at its next check
        // in WaitToDeliver or in the wait for the start status.
        ++m_generation;
        m_playback = Playback::kStopped;
        for (Output& output : m_outputs)
            if (output.delivery)
                output.delivery->Cancel();
    }
    m_changed.notify_all();
    if (m_player.joinable()) {
        // A thread cannot join itself, so a call from a callback on the reading thread lets it go
        // instead.
        if (m_player.get_id() == std::this_thread::get_id())
            m_player.detach();
        else
            m_player.join();
    }
    // Restart comes after the join, so a reading thread that was waited for cannot post old
    // samples to a queue already back in use.
    std::lock_guard hold(m_lock);
    for (Output& output : m_outputs)
        if (output.delivery)
            output.delivery->Restart();
}

// start is in 100 ns units and becomes milliseconds, so 25,000,000 is 2500 ms; the duration and
// the rate are not used. A null context keeps the one in force. An earlier run is ended first,
// which also leaves m_player free: assigning to a joinable thread would end the program.
HRESULT WmReader::Start(QWORD start, QWORD, float, void* context)
{
    {
        std::lock_guard hold(m_lock);
        if (!m_demuxer)
            return NS_E_INVALID_REQUEST;
    }
    StopPlayback();
    std::lock_guard hold(m_lock);
    m_context = context ? context : m_context;
    m_playback = Playback::kRunning;
    m_clockStart = std::chrono::steady_clock::now();
    // -1 means the caller has not yet asked for a time in this run, so on the caller's clock
    // samples wait for DeliverTime.
    m_deliverUntilMs = -1;
    const uint64_t generation = ++m_generation;
    const int64_t startMs = static_cast<int64_t>(start / 10000);
    try {
        m_player = std::thread([this, startMs, generation] { Play(startMs, generation); });
    } catch (const std::system_error&) {
        m_playback = Playback::kStopped;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT WmReader::Stop()
{
    {
        std::lock_guard hold(m_lock);
        if (!m_demuxer)
            return NS_E_INVALID_REQUEST;
    }
    StopPlayback();
    std::lock_guard hold(m_lock);
    PostStatus(WMT_STOPPED, S_OK);
    return S_OK;
}

// No wake-up is needed: if the reading thread is waiting for a due time, it looks at m_playback
// again when that wait ends, before it lets the sample go.
HRESULT WmReader::Pause()
{
    std::lock_guard hold(m_lock);
    if (m_playback != Playback::kRunning)
        return NS_E_INVALID_REQUEST;
    m_playback = Playback::kPaused;
    m_pausedAt = std::chrono::steady_clock::now();
    return S_OK;
}

HRESULT WmReader::Resume()
{
    {
        std::lock_guard hold(m_lock);
        if (m_playback != Playback::kPaused)
            return NS_E_INVALID_REQUEST;
        // The clock start moves on by the length of the pause, so the samples keep their
        // distances. Started at 0 s, paused at 10 s and resumed at 14 s, the clock start becomes 4
        // s, and a sample due 11 s into the run goes out at 15 s.
        m_clockStart += std::chrono::steady_clock::now() - m_pausedAt;
        m_playback = Playback::kRunning;
    }
    m_changed.notify_all();
    return S_OK;
}

// Length of a sample in 100 ns units, from the output's format. Sound: bytes over bytes per
// second, so 17,640 bytes at 176,400 a second give 1,000,000, or 0.1 s. Video: the frame time in
// the format block, whatever the byte count. A short or unknown format block, or a zero byte rate,
// gives 0.
uint64_t WmReader::Duration100ns(const Output& output, size_t bytes) const
{
    const auto& format = output.type.format;
    if (output.type.formatType == asf::ids::kFormatWaveFormatEx && format.size() >= asf::kWaveFormatExBytes) {
        const uint32_t bytesPerSecond = asf::ReadU32(format.data() + kAudioBytesPerSecondOffset);
        return bytesPerSecond ? uint64_t(bytes) * 10000000 / bytesPerSecond : 0;
    }
    if (output.type.formatType == asf::ids::kFormatVideoInfo && format.size() >= asf::kVideoInfoHeaderBytes)
        return asf::ReadU32(format.data() + kVideoFrameTimeOffset) |
               uint64_t{asf::ReadU32(format.data() + kVideoFrameTimeOffset + 4)} << 32;
    return 0;
}

// Blocks the reading thread until a sample of timeMs may go out; false means this run is over and
// reading should end. The loop starts again after each wait, since the generation, the clock in
// use and the pause may all have changed meanwhile.
bool WmReader::WaitToDeliver(int64_t timeMs, int64_t startMs, uint64_t generation)
{
    std::unique_lock hold(m_lock);
    for (;;) {
        if (m_generation != generation)
            return false;
        // On the caller's clock a sample is due once DeliverTime has reached it. With 2000 ms
        // asked, a sample at 1990 passes; one at 2040 triggers OnTime for 2000, then waits until a
        // later time is asked.
        if (m_userClock) {
            if (timeMs <= m_deliverUntilMs)
                return true;
            if (m_deliverUntilMs >= 0 && m_deliverUntilMs != m_onTimeSentMs) {
                // Everything up to the asked time is out: say so, once.
                const int64_t until = m_deliverUntilMs;
                m_onTimeSentMs = until;
                // Drain waits for callbacks and OnTime is one itself, and they may call
                // DeliverTime, which needs m_lock. Draining first keeps OnTime behind the samples
                // it speaks for.
                hold.unlock();
                for (Output& output : m_outputs)
                    if (output.delivery)
                        output.delivery->Drain();
                if (m_advanced)
                    m_advanced->OnTime(static_cast<QWORD>(until) * 10000, m_context);
                hold.lock();
                continue;
            }
            m_changed.wait(hold);
            continue;
        }
        if (m_playback == Playback::kPaused) {
            m_changed.wait(hold);
            continue;
        }
        // Delivery runs ahead of the clock by kDeliveryLeadMs. With a start at 2000 ms, a sample
        // at 5000 ms is due 3000 ms less the lead after m_clockStart.
        const auto due = m_clockStart + std::chrono::milliseconds(timeMs - startMs - kDeliveryLeadMs);
        // A seek goes to a clean point that may lie before the start, so samples up to the start
        // go out at once instead of being waited for.
        if (timeMs <= startMs || std::chrono::steady_clock::now() >= due)
            return true;
        m_changed.wait_until(hold, due);
    }
}

// Runs on the reading thread. Settles how the object becomes a sample (raw stream sample, expanded
// sound, decoded picture or as stored), wraps the rest of the work in a job, then posts the job or
// runs it on the spot.
void WmReader::Deliver(size_t index, asf::AsfMediaObject object, bool discontinuity)
{
    Output& output = m_outputs[index];
    // Milliseconds to 100 ns units: 40 ms is 400,000. A negative time, which an unsigned QWORD
    // cannot hold, becomes 0.
    const QWORD time = object.presentationMs > 0 ? QWORD(object.presentationMs) * 10000 : 0;
    ImaAdpcmFormat adpcm;
    // formats.back() is taken as the stored format and output.type as the chosen one, so sound is
    // decoded only where PCM is chosen and the stored format is IMA ADPCM.
    if (!output.streamSamples && output.type.subType == asf::ids::kSubtypePcm &&
        ImaAdpcmFormat::FromWaveFormat(output.formats.back().format, &adpcm)) {
        // Sound is small and cheap to expand: decoded here, in order.
        std::vector<uint8_t> pcm;
        if (!ImaAdpcmDecoder::Decode(adpcm, object.data, pcm))
            return;  // a damaged block is dropped
        object.data = std::move(pcm);
    }
    // Worked out after the sound is expanded, since the PCM rate in output.type applies to the
    // decoded bytes.
    const QWORD duration = Duration100ns(output, object.data.size());
    const DWORD flags =
        (object.cleanPoint ? WM_SF_CLEANPOINT : 0) | (discontinuity ? WM_SF_DISCONTINUITY : 0);
    ui::ComPtr<IWMReaderCallback> callback = m_callback;
    ui::ComPtr<IWMReaderCallbackAdvanced> advanced = m_advanced;
    void* context = m_context;
    const WORD stream = output.streamNumber;
    const bool streamSample = output.streamSamples && advanced;
    asf::VideoFrameSize size;
    const bool decode = !streamSample && output.type.subType == asf::ids::kSubtypeYuy2 &&
                        output.formats.back().subType == asf::ids::kSubtypeMjpg &&
                        asf::ReadVideoFrameSize(output.type, &size);
    if (decode && !output.decoder)
        output.decoder = std::make_shared<MjpegDecoder>();
    std::shared_ptr<MjpegDecoder> decoder = decode ? output.decoder : nullptr;
    // The bytes sit behind a shared_ptr because the job's captures are const: the pointer is
    // fixed, yet the vector it leads to can still be moved from.
    auto data = std::make_shared<std::vector<uint8_t>>(std::move(object.data));
    // Captures by value and uses nothing of the reader or the output directly, so the job does not
    // depend on locals of a call that has returned.
    auto job = [=] {
        std::vector<uint8_t> frame;
        try {
            if (decoder && !decoder->DecodeToYuy2(*data, size.width,
                                                  size.height < 0 ? -size.height : size.height, frame))
                return;  // a damaged picture is dropped; the next one shows
        } catch (const std::bad_alloc&) {
            return;  // so is one the memory left cannot hold: this job runs on the output's own thread
        }
        // The job runs once: its bytes move into the sample rather than being copied.
        ui::ComPtr<INSSBuffer> buffer;
        if (FAILED(NssBuffer::Adopt(decoder ? std::move(frame) : std::move(*data),
                                    buffer.ReleaseAndGetAddressOf())))
            return;
        if (streamSample)
            advanced->OnStreamSample(stream, time, duration, flags, buffer.Get(), context);
        else
            callback->OnSample(static_cast<DWORD>(index), time, duration, flags, buffer.Get(), context);
    };
    bool userClock = false;
    WorkQueue* delivery = nullptr;
    {
        std::lock_guard hold(m_lock);
        userClock = m_userClock;
        // An output's thread starts with its first sample that needs it: a
        // copy never does (a new thread costs a megabyte of cleared stack
        // under Wine). Only this thread creates it; a failure ends the reading.
        if (!(streamSample && userClock)) {
            if (!output.delivery)
                output.delivery = std::make_unique<WorkQueue>(kMaxQueuedSamples);
            delivery = output.delivery.get();
        }
    }
    // On the caller's clock stream samples go out from the reading thread
    // itself, in file order: a copy runs as fast as the callback returns,
    // without a thread hand-off per sample.
    if (!delivery)
        job();
    else
        delivery->Post(std::move(job));
    ++m_samplesDelivered;
}

void WmReader::Play(int64_t startMs, uint64_t generation)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The stream whose clean points decide where reading starts: the screen stream
    // (taken as compressed stream samples), else video, else the first selected one.
    uint16_t seekStream = 0;
    {
        std::lock_guard hold(m_lock);
        // 0 stands for no stream chosen yet, as ASF stream numbers begin at 1. Each pass takes its
        // first match and does nothing once one is found, so the order of the three loops is the
        // order of preference.
        for (const Output& output : m_outputs)
            if (output.selected && output.streamSamples && !seekStream)
                seekStream = output.streamNumber;
        for (const Output& output : m_outputs)
            if (output.selected && output.type.majorType == asf::ids::kMediaTypeVideo && !seekStream)
                seekStream = output.streamNumber;
        for (const Output& output : m_outputs)
            if (output.selected && !seekStream)
                seekStream = output.streamNumber;
        // Lets the first time asked in this run be announced even if the last run ended on the
        // same value.
        m_onTimeSentMs = -1;
    }
    HRESULT result = S_OK;
    try {
        if (startMs > 0 && seekStream)
            m_demuxer->SeekToCleanPoint(seekStream, startMs);
        else
            m_demuxer->SeekToPacket(0);
    } catch (const asf::AsfError&) {
        // A failed seek still goes through the start status; the read loop is then skipped and the
        // error is reported at the end.
        result = NS_E_INVALID_DATA;
    } catch (const std::exception&) {
        result = E_OUTOFMEMORY;
    }
    {
        // Samples go out only after the caller has seen the start.
        std::unique_lock hold(m_lock);
        m_startedSeen = false;
        PostStatus(WMT_STARTED, S_OK);
        // This job sits behind WMT_STARTED in the same queue, so it runs once OnStatus has
        // returned. The wait below lets go of m_lock, which the job needs; a change of generation
        // ends it too, or StopPlayback could join without end.
        m_statuses->Post([this] {
            std::lock_guard inner(m_lock);
            m_startedSeen = true;
            m_changed.notify_all();
        });
        m_changed.wait(hold, [&] { return m_startedSeen || m_generation != generation; });
    }
    // One flag per output: its first sample in a run carries the discontinuity flag, since it does
    // not follow on from what was sent before.
    std::vector<bool> started(m_outputs.size(), false);
    asf::AsfMediaObject object;
    while (SUCCEEDED(result)) {
        // This thread's end is the reader's: what fails here ends the reading
        // with an error status, never the program.
        try {
            if (!m_demuxer->Next(object))
                break;
            // The size of the list stands for no taker: an object of an unknown or unselected
            // stream is skipped. Selection is looked up for each object, so SetStreamsSelected
            // works during playback.
            size_t index = m_outputs.size();
            {
                std::lock_guard hold(m_lock);
                for (size_t i = 0; i < m_outputs.size(); ++i)
                    if (m_outputs[i].streamNumber == object.streamNumber && m_outputs[i].selected)
                        index = i;
            }
            if (index == m_outputs.size())
                continue;
            if (!WaitToDeliver(object.presentationMs, startMs, generation))
                break;
            Deliver(index, std::move(object), !started[index]);
            started[index] = true;
        } catch (const asf::AsfError&) {
            result = NS_E_INVALID_DATA;
        } catch (const std::exception&) {
            result = E_OUTOFMEMORY;
        }
    }
    bool current = true;
    // Drain stands on the left of &&, so each queue is waited for even after one has returned
    // false.
    for (Output& output : m_outputs)
        current = (!output.delivery || output.delivery->Drain()) && current;
    std::lock_guard hold(m_lock);
    // Only a run that is still the current one reports its end; a stopped one stays silent. After
    // an error both end statuses follow as well, so a caller waiting for them is released.
    if (current && m_generation == generation) {
        if (FAILED(result))
            PostStatus(WMT_ERROR, result);
        PostStatus(WMT_END_OF_FILE, S_OK);
        PostStatus(WMT_END_OF_STREAMING, S_OK);
        m_playback = Playback::kStopped;
    }
    if (SUCCEEDED(com))
        CoUninitialize();
}

HRESULT WmReader::GetOutputCount(DWORD* outputs)
{
    if (!outputs)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    if (!m_demuxer)
        return NS_E_INVALID_REQUEST;
    *outputs = static_cast<DWORD>(m_outputs.size());
    return S_OK;
}

HRESULT WmReader::GetOutputProps(DWORD output, IWMOutputMediaProps** props)
{
    if (!props)
        return E_POINTER;
    *props = nullptr;
    std::lock_guard hold(m_lock);
    const Output* found = FindOutput(output);
    if (!found)
        return E_INVALIDARG;
    *props = new (std::nothrow) WmOutputProps(found->type, found->connectionName);
    return *props ? S_OK : E_OUTOFMEMORY;
}

HRESULT WmReader::GetOutputFormatCount(DWORD output, DWORD* formats)
{
    if (!formats)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    if (!FindOutput(output))
        return E_INVALIDARG;
    *formats = static_cast<DWORD>(FindOutput(output)->formats.size());
    return S_OK;
}

HRESULT WmReader::GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props)
{
    if (!props)
        return E_POINTER;
    *props = nullptr;
    std::lock_guard hold(m_lock);
    const Output* found = FindOutput(output);
    if (!found || format >= found->formats.size())
        return E_INVALIDARG;
    *props = new (std::nothrow) WmOutputProps(found->formats[format], found->connectionName);
    return *props ? S_OK : E_OUTOFMEMORY;
}

// Matches on the three type ids alone and stores the reader's own format, so sizes or rates
// altered in the caller's type have no effect. A type that matches none of the offered formats
// leaves the choice as it was.
HRESULT WmReader::SetOutputProps(DWORD output, IWMOutputMediaProps* props)
{
    if (!props)
        return E_POINTER;
    asf::MediaType type;
    const HRESULT hr = ReadMediaType(props, &type);
    if (FAILED(hr))
        return hr;
    std::lock_guard hold(m_lock);
    Output* found = FindOutput(output);
    if (!found)
        return E_INVALIDARG;
    for (const asf::MediaType& format : found->formats) {
        if (type.majorType == format.majorType && type.subType == format.subType &&
            type.formatType == format.formatType) {
            found->type = format;
            return S_OK;
        }
    }
    return NS_E_INVALID_OUTPUT_FORMAT;
}

// The wake-up lets a reading thread that is waiting on one clock go over to the other.
HRESULT WmReader::SetUserProvidedClock(WINBOOL userClock)
{
    {
        std::lock_guard hold(m_lock);
        m_userClock = userClock != FALSE;
    }
    m_changed.notify_all();
    return S_OK;
}

HRESULT WmReader::GetUserProvidedClock(WINBOOL* userClock)
{
    if (!userClock)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    *userClock = m_userClock;
    return S_OK;
}

// time is in 100 ns units and is cut down to whole milliseconds: 12,345,678 becomes 1234. The
// wake-up lets the reading thread send what is now due.
HRESULT WmReader::DeliverTime(QWORD time)
{
    {
        std::lock_guard hold(m_lock);
        if (!m_userClock)
            return NS_E_INVALID_REQUEST;
        m_deliverUntilMs = static_cast<int64_t>(std::min<QWORD>(time / 10000, INT64_MAX / 2));
    }
    m_changed.notify_all();
    return S_OK;
}

HRESULT WmReader::SetManualStreamSelection(WINBOOL selection)
{
    std::lock_guard hold(m_lock);
    m_manualSelection = selection != FALSE;
    return S_OK;
}

HRESULT WmReader::GetManualStreamSelection(WINBOOL* selection)
{
    if (!selection)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    *selection = m_manualSelection;
    return S_OK;
}

// Two passes make this all or nothing: an unknown number is found before a selection is changed.
// Values other than WMT_OFF count as on, and of two entries for one stream the later wins.
HRESULT WmReader::SetStreamsSelected(WORD count, WORD* streams, WMT_STREAM_SELECTION* selections)
{
    if (count && (!streams || !selections))
        return E_POINTER;
    std::lock_guard hold(m_lock);
    for (WORD i = 0; i < count; ++i)
        if (!FindStream(streams[i]))
            return E_INVALIDARG;
    for (WORD i = 0; i < count; ++i)
        FindStream(streams[i])->selected = selections[i] != WMT_OFF;
    return S_OK;
}

HRESULT WmReader::GetStreamSelected(WORD stream, WMT_STREAM_SELECTION* selection)
{
    if (!selection)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    const Output* found = FindStream(stream);
    if (!found)
        return E_INVALIDARG;
    *selection = found->selected ? WMT_ON : WMT_OFF;
    return S_OK;
}

HRESULT WmReader::SetReceiveStreamSamples(WORD stream, WINBOOL receive)
{
    std::lock_guard hold(m_lock);
    Output* found = FindStream(stream);
    if (!found)
        return E_INVALIDARG;
    found->streamSamples = receive != FALSE;
    return S_OK;
}

HRESULT WmReader::GetReceiveStreamSamples(WORD stream, WINBOOL* receive)
{
    if (!receive)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    const Output* found = FindStream(stream);
    if (!found)
        return E_INVALIDARG;
    *receive = found->streamSamples;
    return S_OK;
}

// Bandwidth is the sum of the stated stream rates. The packet count is really the number of
// samples handed on; it is atomic because the reading thread raises it without m_lock.
HRESULT WmReader::GetStatistics(WM_READER_STATISTICS* statistics)
{
    if (!statistics)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    if (!m_demuxer)
        return NS_E_INVALID_REQUEST;
    DWORD bandwidth = 0;
    for (const auto& stream : m_demuxer->Info().streams)
        bandwidth += stream.bitrate;
    statistics->cbSize = sizeof(*statistics);
    statistics->dwBandwidth = bandwidth;
    statistics->cPacketsReceived = static_cast<DWORD>(m_samplesDelivered.load());
    statistics->cPacketsRecovered = 0;
    statistics->cPacketsLost = 0;
    statistics->wQuality = kFullQuality;
    return S_OK;
}

// Finds the largest stored object of each stream. Called with m_lock held, as it writes to
// m_outputs; the flag is set at the start, so a scan that fails midway is not run again.
void WmReader::ScanSampleSizes()
{
    // A pass over the file on its own input, so a running playback is not disturbed.
    m_sizesScanned = true;
    try {
        asf::AsfFileInput input{std::filesystem::path(m_path)};
        asf::AsfDemuxer demuxer(input);
        asf::AsfMediaObject object;
        while (demuxer.Next(object)) {
            if (Output* output = FindStream(object.streamNumber))
                output->maxSampleBytes =
                    std::max<uint32_t>(output->maxSampleBytes, uint32_t(object.data.size()));
        }
    } catch (const std::exception&) {
        // what was read up to the damage, or up to what memory allowed, is what playback will deliver
    }
}

HRESULT WmReader::GetMaxOutputSampleSize(DWORD output, DWORD* maxBytes)
{
    if (!maxBytes)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    if (!FindOutput(output))
        return E_INVALIDARG;
    // The scan waits until a size is first asked for, so a file that is only played is not read
    // twice.
    if (!m_sizesScanned)
        ScanSampleSizes();
    const Output* found = FindOutput(output);
    DWORD bytes = found->maxSampleBytes;
    // A stored ADPCM block grows when expanded to PCM, so the answer depends on the chosen format
    // and must be asked for again after SetOutputProps.
    if (ImaAdpcmFormat adpcm; found->type.subType == asf::ids::kSubtypePcm &&
                              ImaAdpcmFormat::FromWaveFormat(found->formats.back().format, &adpcm))
        bytes = static_cast<DWORD>(ImaAdpcmDecoder::DecodedBytes(adpcm, bytes));
    *maxBytes = std::max<DWORD>(1, bytes);
    return S_OK;
}

HRESULT WmReader::GetMaxStreamSampleSize(WORD stream, DWORD* maxBytes)
{
    if (!maxBytes)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    if (!FindStream(stream))
        return E_INVALIDARG;
    if (!m_sizesScanned)
        ScanSampleSizes();
    *maxBytes = std::max<DWORD>(1, FindStream(stream)->maxSampleBytes);
    return S_OK;
}

// Checked but not kept: GetPlayMode reports local in each case.
HRESULT WmReader::SetPlayMode(WMT_PLAY_MODE mode)
{
    return mode == WMT_PLAY_MODE_LOCAL || mode == WMT_PLAY_MODE_AUTOSELECT ? S_OK : E_INVALIDARG;
}

HRESULT WmReader::GetPlayMode(WMT_PLAY_MODE* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = WMT_PLAY_MODE_LOCAL;
    return S_OK;
}

HRESULT WmReader::GetBufferProgress(DWORD* percent, QWORD* buffering)
{
    if (!percent || !buffering)
        return E_POINTER;
    *percent = 100;  // a local file never buffers
    *buffering = 0;
    return S_OK;
}

HRESULT WmReader::GetProtocolName(WCHAR* protocol, DWORD* chars)
{
    if (!chars)
        return E_POINTER;
    return CopyText(std::string("file"), protocol, chars);
}

// Output settings tune decoding, which this reader does not do: accepted and ignored.
HRESULT WmReader::SetOutputSetting(DWORD output, LPCWSTR name, WMT_ATTR_DATATYPE, const BYTE*, WORD)
{
    if (!name)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    return FindOutput(output) ? S_OK : E_INVALIDARG;
}

// The header calls answer from what Open read, so they need an open file; m_demuxer tells whether
// there is one.
HRESULT WmReader::GetAttributeCount(WORD stream, WORD* count)
{
    std::lock_guard hold(m_lock);
    return m_demuxer ? m_header.GetAttributeCount(stream, count) : NS_E_INVALID_REQUEST;
}

HRESULT WmReader::GetAttributeByIndex(WORD index, WORD* stream, WCHAR* name, WORD* nameChars,
                                      WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length)
{
    std::lock_guard hold(m_lock);
    return m_demuxer ? m_header.GetAttributeByIndex(index, stream, name, nameChars, type, value, length)
                     : NS_E_INVALID_REQUEST;
}

HRESULT WmReader::GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                     WORD* length)
{
    std::lock_guard hold(m_lock);
    return m_demuxer ? m_header.GetAttributeByName(stream, name, type, value, length) : NS_E_INVALID_REQUEST;
}

HRESULT WmReader::GetMarkerCount(WORD* count)
{
    std::lock_guard hold(m_lock);
    return m_demuxer ? WmHeaderInfo::GetMarkerCount(m_demuxer->Info().markers, count) : NS_E_INVALID_REQUEST;
}

HRESULT WmReader::GetMarker(WORD index, WCHAR* name, WORD* nameChars, QWORD* time)
{
    std::lock_guard hold(m_lock);
    return m_demuxer ? WmHeaderInfo::GetMarker(m_demuxer->Info().markers, index, name, nameChars, time)
                     : NS_E_INVALID_REQUEST;
}

HRESULT WmReader::GetCodecInfoCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    if (!m_demuxer)
        return NS_E_INVALID_REQUEST;
    *count = 0;
    return S_OK;
}

// The codec count is zero, so no index is valid.
HRESULT WmReader::GetCodecInfo(DWORD, WORD*, WCHAR*, WORD*, WCHAR*, WMT_CODEC_INFO_TYPE*, WORD*, BYTE*)
{
    return E_INVALIDARG;
}

HRESULT WmReader::GetScriptCount(WORD* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

// What a local file played from its start does not need: selection callbacks,
// caller-allocated samples, network and download state, saving, markers as
// start points, and editing the header (the metadata editor does that).
HRESULT WmReader::SetReceiveSelectionCallbacks(WINBOOL)
{
    return E_NOTIMPL;
}
HRESULT WmReader::GetReceiveSelectionCallbacks(WINBOOL*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::SetAllocateForOutput(DWORD, WINBOOL)
{
    return E_NOTIMPL;
}
HRESULT WmReader::GetAllocateForOutput(DWORD, WINBOOL*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::SetAllocateForStream(WORD, WINBOOL)
{
    return E_NOTIMPL;
}
HRESULT WmReader::GetAllocateForStream(WORD, WINBOOL*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::SetClientInfo(WM_READER_CLIENTINFO*)
{
    return S_OK;
}
HRESULT WmReader::NotifyLateDelivery(QWORD)
{
    return S_OK;
}
HRESULT WmReader::GetDownloadProgress(DWORD*, QWORD*, QWORD*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::GetSaveAsProgress(DWORD*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::SaveFileAs(const WCHAR*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::StartAtMarker(WORD, QWORD, float, void*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::GetOutputSetting(DWORD, LPCWSTR, WMT_ATTR_DATATYPE*, BYTE*, WORD*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::Preroll(QWORD, QWORD, float)
{
    return E_NOTIMPL;
}
HRESULT WmReader::SetLogClientID(WINBOOL)
{
    return S_OK;
}
// FALSE whatever SetLogClientID was given, as that call keeps nothing.
HRESULT WmReader::GetLogClientID(WINBOOL* log)
{
    if (!log)
        return E_POINTER;
    *log = FALSE;
    return S_OK;
}
HRESULT WmReader::StopBuffering()
{
    return S_OK;
}
HRESULT WmReader::OpenStream(IStream*, IWMReaderCallback*, void*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::SetAttribute(WORD, LPCWSTR, WMT_ATTR_DATATYPE, const BYTE*, WORD)
{
    return E_NOTIMPL;
}
HRESULT WmReader::AddMarker(LPCWSTR, QWORD)
{
    return E_NOTIMPL;
}
HRESULT WmReader::RemoveMarker(WORD)
{
    return E_NOTIMPL;
}
// The script count is zero, so any index is out of range.
HRESULT WmReader::GetScript(WORD, WCHAR*, WORD*, WCHAR*, WORD*, QWORD*)
{
    return E_INVALIDARG;
}
HRESULT WmReader::AddScript(LPCWSTR, LPCWSTR, QWORD)
{
    return E_NOTIMPL;
}
HRESULT WmReader::RemoveScript(WORD)
{
    return E_NOTIMPL;
}

// The extended attribute calls: the plain IWMHeaderInfo ones serve the
// readers of our files; the header is edited by the metadata editor.
HRESULT WmReader::GetAttributeCountEx(WORD, WORD*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::GetAttributeIndices(WORD, LPCWSTR, WORD*, WORD*, WORD*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::GetAttributeByIndexEx(WORD, WORD, LPWSTR, WORD*, WMT_ATTR_DATATYPE*, WORD*, BYTE*, DWORD*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::ModifyAttribute(WORD, WORD, WMT_ATTR_DATATYPE, WORD, const BYTE*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT WmReader::AddAttribute(WORD, LPCWSTR, WORD*, WMT_ATTR_DATATYPE, WORD, const BYTE*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT WmReader::DeleteAttribute(WORD, WORD)
{
    return E_NOTIMPL;
}
HRESULT WmReader::AddCodecInfo(LPCWSTR, LPCWSTR, WMT_CODEC_INFO_TYPE, WORD, BYTE*)
{
    return E_NOTIMPL;
}

// IWMProfile: the open file's profile answers; changing it is not possible.
HRESULT WmReader::GetVersion(WMT_VERSION* version)
{
    return WithProfile([&](WmProfile& profile) { return profile.GetVersion(version); });
}
HRESULT WmReader::GetName(WCHAR* name, DWORD* chars)
{
    // FileProfile fills in only the streams, so the name, like the version and the description, is
    // what a new Profile starts with.
    return WithProfile([&](WmProfile& profile) { return profile.GetName(name, chars); });
}
HRESULT WmReader::GetDescription(WCHAR* description, DWORD* chars)
{
    return WithProfile([&](WmProfile& profile) { return profile.GetDescription(description, chars); });
}
HRESULT WmReader::GetStreamCount(DWORD* count)
{
    return WithProfile([&](WmProfile& profile) { return profile.GetStreamCount(count); });
}
// The profile's streams and the outputs are both built in the order of the demuxer's list, so
// index n here and output n are the same stream.
HRESULT WmReader::GetStream(DWORD index, IWMStreamConfig** config)
{
    return WithProfile([&](WmProfile& profile) { return profile.GetStream(index, config); });
}
HRESULT WmReader::GetStreamByNumber(WORD number, IWMStreamConfig** config)
{
    return WithProfile([&](WmProfile& profile) { return profile.GetStreamByNumber(number, config); });
}
HRESULT WmReader::GetMutualExclusionCount(DWORD* count)
{
    return WithProfile([&](WmProfile& profile) { return profile.GetMutualExclusionCount(count); });
}
HRESULT WmReader::GetMutualExclusion(DWORD index, IWMMutualExclusion** exclusion)
{
    return WithProfile([&](WmProfile& profile) { return profile.GetMutualExclusion(index, exclusion); });
}

HRESULT WmReader::SetName(const WCHAR*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::SetDescription(const WCHAR*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::RemoveStream(IWMStreamConfig*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::RemoveStreamByNumber(WORD)
{
    return E_NOTIMPL;
}
HRESULT WmReader::AddStream(IWMStreamConfig*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::ReconfigStream(IWMStreamConfig*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::CreateNewStream(REFGUID, IWMStreamConfig**)
{
    return E_NOTIMPL;
}
HRESULT WmReader::RemoveMutualExclusion(IWMMutualExclusion*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::AddMutualExclusion(IWMMutualExclusion*)
{
    return E_NOTIMPL;
}
HRESULT WmReader::CreateNewMutualExclusion(IWMMutualExclusion**)
{
    return E_NOTIMPL;
}

}  // namespace tamo::wmf
