/*
 * Turns samples from the caller into an ASF file, using the profile for its streams and a sink for
 * its destination. SetProfile builds the inputs, BeginWriting opens the file on the first suitable
 * sink, and both sample calls meet in Write, which feeds the AsfFileWriter until EndWriting closes
 * it. One mutex guards the shared state and is held through conversion and writing, so samples
 * from several threads go in one at a time. An open m_file blocks changes to sinks and attributes,
 * while m_state decides whether profiles, input types and samples are accepted.
 */
#include "platform/wmf/com/WmWriter.h"

#include <algorithm>
#include <new>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/com/NssBuffer.h"
#include "platform/wmf/com/WmInputProps.h"
#include "platform/wmf/com/WmMediaType.h"
#include "platform/wmf/com/WmProfile.h"
#include "platform/wmf/profile/ProfileError.h"

namespace tamo::wmf {
namespace {

constexpr size_t kMaxAttributeBytes = 0xFFFF;  // ASF stores value lengths as WORD
// 32766 UTF-16 units and a terminator take 65534 bytes, which still fits a 16-bit byte length.
constexpr size_t kMaxAttributeNameChars = 0x7FFE;
// The container keeps presentation times as 32-bit milliseconds (about 49 days).
constexpr QWORD kMaxSampleTime100ns = QWORD{0xFFFFFFFF} * 10000;

// The container's value type for a Windows Media attribute type, and
// whether the value length fits it.
bool ToAsfAttributeType(WMT_ATTR_DATATYPE type, DWORD length, asf::AsfAttributeType* out)
{
    // Fixed-size types must have exactly their own length, a BOOL being 4 bytes here, and a string
    // needs whole 2-byte units. *out is set even when the length is wrong, so it means nothing
    // unless the result is true. Types not listed, such as WMT_TYPE_GUID, are refused.
    switch (type) {
        case WMT_TYPE_DWORD:
            *out = asf::AsfAttributeType::kDword;
            return length == 4;
        case WMT_TYPE_QWORD:
            *out = asf::AsfAttributeType::kQword;
            return length == 8;
        case WMT_TYPE_WORD:
            *out = asf::AsfAttributeType::kWord;
            return length == 2;
        case WMT_TYPE_BOOL:
            *out = asf::AsfAttributeType::kBool;
            return length == 4;
        case WMT_TYPE_STRING:
            *out = asf::AsfAttributeType::kString;
            return length % 2 == 0;
        case WMT_TYPE_BINARY:
            *out = asf::AsfAttributeType::kBinary;
            return true;
        default:
            return false;
    }
}

std::vector<asf::AsfStreamDescription> Streams(const Profile& profile)
{
    std::vector<asf::AsfStreamDescription> streams;
    for (const StreamProfile& s : profile.streams) {
        // wchar_t is 16 bits wide on Windows, so the copy into a u16string goes unit by unit and
        // keeps surrogate pairs whole.
        const std::wstring name = Widen(s.name);
        streams.push_back({s.number, s.mediaType, s.bitrate, s.bufferWindowMs,
                           std::u16string(name.begin(), name.end()), std::u16string()});
    }
    return streams;
}

// The match is exact, including case.
bool IsComputedAttribute(const std::u16string& name)
{
    return name == u"Duration" || name == u"Seekable" || name == u"Broadcast";
}

uint64_t NowAsFileTime()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
    // undefined.
    return uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime;
}

}  // namespace

// IWMHeaderInfo3 derives from these two interfaces, but the ComObject list names only
// IWMHeaderInfo3, so its bases are answered here.
void* WmWriter::QueryBase(REFIID iid)
{
    if (iid == __uuidof(IWMHeaderInfo))
        return static_cast<IWMHeaderInfo*>(this);
    if (iid == __uuidof(IWMHeaderInfo2))
        return static_cast<IWMHeaderInfo2*>(this);
    return nullptr;
}

// Everything is read and checked in locals before the lock is taken, so a bad profile leaves the
// previous one in place. Success replaces all inputs, and with them any types chosen through
// SetInputProps.
HRESULT WmWriter::SetProfile(IWMProfile* source)
{
    if (!source)
        return E_POINTER;
    Profile profile;
    HRESULT hr = WmProfile::Read(source, &profile);
    if (FAILED(hr))
        return hr;
    std::vector<Input> inputs;
    try {
        // Called for its exception alone: streams the container cannot describe throw AsfError
        // here, and not first when writing begins.
        asf::ValidateStreams(Streams(profile));
        for (const StreamProfile& stream : profile.streams) {
            // Inputs follow profile order, so an input index is a position from 0 and need not
            // equal the stream number.
            inputs.push_back({std::make_shared<StreamInput>(stream), stream.connectionName});
        }
    } catch (const asf::AsfError&) {
        return E_INVALIDARG;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::lock_guard hold(m_lock);
    // A failed writer is refused too, until EndWriting has brought it back to idle.
    if (m_state != State::kIdle)
        return E_UNEXPECTED;
    m_profile = std::move(profile);
    m_inputs = std::move(inputs);
    return S_OK;
}

HRESULT WmWriter::GetInputCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    // Before a profile is set this is E_UNEXPECTED, whereas the calls that take an input index
    // find the list empty and return E_INVALIDARG.
    if (!m_profile)
        return E_UNEXPECTED;
    *count = static_cast<DWORD>(m_inputs.size());
    return S_OK;
}

// Describes the type the input has now; GetInputFormat describes one it could be given.
HRESULT WmWriter::GetInputProps(DWORD input, IWMInputMediaProps** props)
{
    if (!props)
        return E_POINTER;
    *props = nullptr;
    std::lock_guard hold(m_lock);
    if (input >= m_inputs.size())
        return E_INVALIDARG;
    const Input& in = m_inputs[input];
    *props = new WmInputProps(in.input, in.input->Type(), in.connectionName);
    return S_OK;
}

// The caller's object is read before the lock is taken: it may run foreign code, and a call from
// there back into the writer would deadlock on the non-recursive mutex.
HRESULT WmWriter::SetInputProps(DWORD input, IWMInputMediaProps* props)
{
    asf::MediaType type;
    if (props) {
        const HRESULT hr = ReadMediaType(props, &type);
        if (FAILED(hr))
            return hr;
    }
    std::lock_guard hold(m_lock);
    if (input >= m_inputs.size())
        return E_INVALIDARG;
    if (m_state != State::kIdle)
        return E_UNEXPECTED;
    // No properties: the input takes samples already in its stream's format,
    // which WriteStreamSample stores as they come.
    if (!props)
        return S_OK;
    return m_inputs[input].input->SetType(type) ? S_OK : NS_E_INVALID_INPUT_FORMAT;
}

HRESULT WmWriter::GetInputFormatCount(DWORD input, DWORD* count)
{
    if (!count)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    if (input >= m_inputs.size())
        return E_INVALIDARG;
    *count = static_cast<DWORD>(m_inputs[input].input->Formats().size());
    return S_OK;
}

HRESULT WmWriter::GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** props)
{
    if (!props)
        return E_POINTER;
    *props = nullptr;
    std::lock_guard hold(m_lock);
    // The input index has to be tested first, since the second test already uses it on m_inputs.
    if (input >= m_inputs.size() || format >= m_inputs[input].input->Formats().size())
        return E_INVALIDARG;
    const Input& in = m_inputs[input];
    *props = new WmInputProps(in.input, in.input->Formats()[format], in.connectionName);
    return S_OK;
}

// Needs a profile, an idle writer and a sink that offers IAsfFileTarget. A failure at any step
// leaves the writer idle.
HRESULT WmWriter::BeginWriting()
{
    std::lock_guard hold(m_lock);
    if (m_state != State::kIdle || !m_profile)
        return E_UNEXPECTED;
    ui::ComPtr<IAsfFileTarget> target;
    // The first sink that offers the interface receives the whole file; any later ones get
    // nothing.
    for (const auto& sink : m_sinks) {
        if (SUCCEEDED(sink->QueryInterface(__uuidof(IAsfFileTarget),
                                           reinterpret_cast<void**>(target.ReleaseAndGetAddressOf()))))
            break;
    }
    if (!target)
        return E_UNEXPECTED;  // no file to write to
    asf::AsfOutput* output = nullptr;
    asf::AsfFileOptions options;
    HRESULT hr = target->BeginFile(&output, &options.indexing);
    if (FAILED(hr))
        return hr;
    GUID fileId{};
    CoCreateGuid(&fileId);
    options.fileId = FromGuid(fileId);
    options.creationTime100ns = NowAsFileTime();
    // Stored before the try block so that CloseFile can call EndFile on the target if creating the
    // writer or its header throws.
    m_target = target;
    try {
        m_file = std::make_unique<asf::AsfFileWriter>(*output, Streams(*m_profile), m_attributes, options);
        m_file->Begin();
    } catch (const std::exception& error) {
        // Fail marks the writer failed, and CloseFile resets only the writing state, so the state
        // is put back to idle by hand afterwards.
        hr = Fail(error);
        CloseFile();
        m_state = State::kIdle;  // nothing was written: the writer may begin again
        return hr;
    }
    // Sound held back from a file that was never ended belongs to no file.
    for (const Input& in : m_inputs) {
        QWORD time = 0, duration = 0;
        // Finish is called only to empty the input; the bytes it returns are dropped on purpose.
        in.input->Finish(&time, &duration);
    }
    m_lastTime = 0;
    m_state = State::kWriting;
    return S_OK;
}

// Sets the failed state, which makes Write refuse further samples and EndWriting skip the ending,
// and picks the HRESULT. A system error is passed on: ERROR_DISK_FULL, 112, becomes 0x80070070.
// Call it with m_lock held.
HRESULT WmWriter::Fail(const std::exception& error)
{
    m_state = State::kFailed;
    if (const auto* asfError = dynamic_cast<const asf::AsfError*>(&error)) {
        if (asfError->SystemError() != 0)
            return HRESULT_FROM_WIN32(asfError->SystemError());
        return E_FAIL;
    }
    return dynamic_cast<const std::bad_alloc*>(&error) ? E_OUTOFMEMORY : E_FAIL;
}

void WmWriter::CloseFile()
{
    // The file writer was built on the output that the target supplied, so it is destroyed before
    // the target is told the file has ended.
    m_file.reset();
    if (m_target)
        m_target->EndFile();
    m_target = ui::ComPtr<IAsfFileTarget>();
    // A failed state is left alone; the callers clear it themselves.
    if (m_state == State::kWriting)
        m_state = State::kIdle;
}

HRESULT WmWriter::EndWriting()
{
    std::lock_guard hold(m_lock);
    // Tests the file and not the state, because a failed write leaves m_file open and this call is
    // what closes it.
    if (!m_file)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    if (m_state == State::kFailed) {
        hr = E_FAIL;  // an earlier write failed: the file is not whole
    } else {
        try {
            // Sound still held back by an input goes in before the file ends.
            for (const Input& in : m_inputs) {
                QWORD time = 0, duration = 0;
                const std::span<const uint8_t> last = in.input->Finish(&time, &duration);
                if (!last.empty())
                    m_file->WriteSample(in.input->StreamNumber(), time, duration, true, last);
            }
            // Must follow the samples of all inputs, since it completes the file.
            m_file->End();
        } catch (const std::exception& error) {
            hr = Fail(error);
        }
    }
    CloseFile();
    // Clears a failure as well. Profile, inputs, sinks and attributes are kept for a following
    // BeginWriting.
    m_state = State::kIdle;
    return hr;
}

// Touches no member, so it needs no lock and works in any state.
HRESULT WmWriter::AllocateSample(DWORD sizeBytes, INSSBuffer** sample)
{
    return NssBuffer::Create(sizeBytes, sample);
}

// Common path of WriteSample and WriteStreamSample; the caller holds m_lock. Errors from
// conversion refuse just this sample, while errors from the file go through Fail and end the
// recording.
HRESULT WmWriter::Write(uint16_t stream, StreamInput* input, QWORD time, QWORD duration, DWORD flags,
                        std::span<const uint8_t> data, bool convert)
{
    if (m_state == State::kFailed)
        return E_FAIL;
    if (m_state != State::kWriting)
        return E_UNEXPECTED;
    // The highest time accepted is 42949672950000, or 4294967295 ms. Checking before Convert keeps
    // a refused sample out of the input's held data.
    if (time > kMaxSampleTime100ns)
        return E_INVALIDARG;
    // A sample the input cannot take is the caller's fault; the file stays usable.
    std::span<const uint8_t> stored = data;
    if (convert) {
        try {
            // Time and duration go in by pointer because the converted block may start and last
            // differently from the sample passed in.
            stored = input->Convert(data, &time, &duration);
        } catch (const asf::AsfError&) {
            return E_INVALIDARG;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // Only an empty result from non-empty data means held back; a sample that was empty to
        // begin with is still written.
        if (stored.empty() && !data.empty())
            return S_OK;  // held back until a whole block is there
    }
    try {
        // A reader can start decoding at a clean point. Where every sample of the stream
        // qualifies, the caller's flag is not needed.
        const bool clean = input->EverySampleClean() || (flags & WM_SF_CLEANPOINT) != 0;
        m_file->WriteSample(stream, time, duration, clean, stored);
    } catch (const std::exception& error) {
        return Fail(error);
    }
    // Streams interleave, so times can step back: after 500 and then 400 the value stays 500.
    m_lastTime = std::max(m_lastTime, time);
    return S_OK;
}

HRESULT WmWriter::WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample)
{
    if (!sample)
        return E_POINTER;
    BYTE* bytes = nullptr;
    DWORD length = 0;
    // Asked for before locking, as the buffer is the caller's own object.
    HRESULT hr = sample->GetBufferAndLength(&bytes, &length);
    if (FAILED(hr))
        return hr;
    std::lock_guard hold(m_lock);
    if (input >= m_inputs.size())
        return E_INVALIDARG;
    StreamInput* in = m_inputs[input].input.get();
    // The caller gives no duration here, so it is worked out from the byte count in the input's
    // format.
    return Write(in->StreamNumber(), in, time, in->Duration100ns(length), flags, {bytes, length}, true);
}

HRESULT WmWriter::WriteStreamSample(WORD stream, QWORD time, DWORD, QWORD duration, DWORD flags,
                                    INSSBuffer* sample)
{
    if (!sample)
        return E_POINTER;
    BYTE* bytes = nullptr;
    DWORD length = 0;
    HRESULT hr = sample->GetBufferAndLength(&bytes, &length);
    if (FAILED(hr))
        return hr;
    std::lock_guard hold(m_lock);
    // This call names a stream by its number, unlike WriteSample, which takes an input index.
    const auto found = std::find_if(m_inputs.begin(), m_inputs.end(),
                                    [&](const Input& in) { return in.input->StreamNumber() == stream; });
    if (found == m_inputs.end())
        return E_INVALIDARG;
    // Stream samples are already in the stream's own format.
    return Write(stream, found->input.get(), time, duration, flags, {bytes, length}, false);
}

HRESULT WmWriter::GetSinkCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    *count = static_cast<DWORD>(m_sinks.size());
    return S_OK;
}

// The temporary ComPtr takes a reference and Detach hands it over, so the caller must release the
// sink.
HRESULT WmWriter::GetSink(DWORD index, IWMWriterSink** sink)
{
    if (!sink)
        return E_POINTER;
    *sink = nullptr;
    std::lock_guard hold(m_lock);
    if (index >= m_sinks.size())
        return E_INVALIDARG;
    *sink = ui::ComPtr<IWMWriterSink>(m_sinks[index]).Detach();
    return S_OK;
}

HRESULT WmWriter::AddSink(IWMWriterSink* sink)
{
    if (!sink)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    if (m_file)
        return E_UNEXPECTED;
    // Only our file sink can take a recording.
    ui::ComPtr<IAsfFileTarget> target;
    // The interface is asked for only as a test and released on return; BeginWriting asks again.
    if (FAILED(sink->QueryInterface(__uuidof(IAsfFileTarget),
                                    reinterpret_cast<void**>(target.ReleaseAndGetAddressOf())))) {
        return E_NOINTERFACE;
    }
    // Adding the same pointer twice succeeds but keeps one entry.
    if (std::none_of(m_sinks.begin(), m_sinks.end(), [&](const auto& s) { return s.Get() == sink; })) {
        m_sinks.push_back(ui::ComPtr<IWMWriterSink>(sink));
    }
    return S_OK;
}

HRESULT WmWriter::RemoveSink(IWMWriterSink* sink)
{
    std::lock_guard hold(m_lock);
    if (m_file)
        return E_UNEXPECTED;
    // Null removes every sink and succeeds even when there are none; SetOutputFilename relies on
    // this.
    if (!sink) {
        m_sinks.clear();
        return S_OK;
    }
    const auto found =
        std::find_if(m_sinks.begin(), m_sinks.end(), [&](const auto& s) { return s.Get() == sink; });
    if (found == m_sinks.end())
        return E_INVALIDARG;
    m_sinks.erase(found);
    return S_OK;
}

HRESULT WmWriter::SetLiveSource(WINBOOL)
{
    return S_OK;
}

HRESULT WmWriter::IsRealTime(WINBOOL* realTime)
{
    if (!realTime)
        return E_POINTER;
    *realTime = FALSE;
    return S_OK;
}

// The latest presentation time written since BeginWriting, in 100 ns units. Held-back samples do
// not count until written, and the value survives EndWriting.
HRESULT WmWriter::GetWriterTime(QWORD* time)
{
    if (!time)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    *time = m_lastTime;
    return S_OK;
}

// Kept only for GetSyncTolerance to report; it does not affect how samples are stored.
HRESULT WmWriter::SetSyncTolerance(DWORD windowMs)
{
    std::lock_guard hold(m_lock);
    m_syncToleranceMs = windowMs;
    return S_OK;
}

HRESULT WmWriter::GetSyncTolerance(DWORD* windowMs)
{
    if (!windowMs)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    *windowMs = m_syncToleranceMs;
    return S_OK;
}

HRESULT WmWriter::AddAttribute(WORD stream, LPCWSTR name, WORD* index, WMT_ATTR_DATATYPE type, WORD language,
                               const BYTE* value, DWORD length)
{
    if (!name || (!value && length > 0))
        return E_POINTER;
    asf::AsfAttribute attribute;
    // The scan stops one unit past the limit, so an overlong or unterminated name counts as 32767
    // and is refused below.
    const size_t nameChars = wcsnlen(name, kMaxAttributeNameChars + 1);
    if (stream != 0 || language != 0 || nameChars == 0 || nameChars > kMaxAttributeNameChars ||
        length > kMaxAttributeBytes || !ToAsfAttributeType(type, length, &attribute.type)) {
        return E_INVALIDARG;
    }
    attribute.name.assign(reinterpret_cast<const char16_t*>(name), nameChars);
    // The file's own properties give these when it is read back; a copy of a
    // source's value would contradict what this file holds.
    if (IsComputedAttribute(attribute.name))
        return E_INVALIDARG;
    attribute.value.assign(value, value + length);
    std::lock_guard hold(m_lock);
    if (m_file)
        return E_UNEXPECTED;  // the header is already on disk
    // Replacing keeps the position: with Title at 0 and Author at 1, setting Title again gives
    // index 0.
    auto found = std::find_if(m_attributes.begin(), m_attributes.end(),
                              [&](const asf::AsfAttribute& a) { return a.name == attribute.name; });
    if (found == m_attributes.end())
        found = m_attributes.insert(m_attributes.end(), std::move(attribute));
    else
        *found = std::move(attribute);
    // SetAttribute passes null because its callers get no index.
    if (index)
        *index = static_cast<WORD>(found - m_attributes.begin());
    return S_OK;
}

HRESULT WmWriter::SetAttribute(WORD stream, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                               WORD length)
{
    return AddAttribute(stream, name, nullptr, type, 0, value, length);
}

HRESULT WmWriter::SetOutputFilename(const WCHAR* path)
{
    if (!path)
        return E_POINTER;
    {
        // The lock is released at the end of this block because RemoveSink and AddSink take it
        // themselves. Checking early avoids creating a file while another is being written.
        std::lock_guard hold(m_lock);
        if (m_file)
            return E_UNEXPECTED;
    }
    ui::ComPtr<WmFileSink> sink;
    // Attach takes over the reference the new object starts with, without adding one.
    sink.Attach(new (std::nothrow) WmFileSink);
    if (!sink)
        return E_OUTOFMEMORY;
    // Opened before the old sinks are removed, so a path that cannot be created leaves them in
    // place.
    HRESULT hr = sink->OpenNew(path, FileDurability::kLeftToSystem);
    if (FAILED(hr))
        return hr;
    sink->SetAutoIndexing(TRUE);
    // Checks again for an open file, as writing may have begun on another thread since the first
    // check.
    hr = RemoveSink(nullptr);
    return SUCCEEDED(hr) ? AddSink(sink.Get()) : hr;
}

// What the recorder does not use: profiles by
// id, flushing, statistics, markers, scripts, codec information and reading
// attributes back (the header is read from the finished file).
HRESULT WmWriter::SetProfileByID(REFGUID)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::Flush()
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetStatistics(WORD, WM_WRITER_STATISTICS*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetAttributeCount(WORD, WORD*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetAttributeByIndex(WORD, WORD*, WCHAR*, WORD*, WMT_ATTR_DATATYPE*, BYTE*, WORD*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetAttributeByName(WORD*, LPCWSTR, WMT_ATTR_DATATYPE*, BYTE*, WORD*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetMarkerCount(WORD*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetMarker(WORD, WCHAR*, WORD*, QWORD*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::AddMarker(LPCWSTR, QWORD)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::RemoveMarker(WORD)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetScriptCount(WORD*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetScript(WORD, WCHAR*, WORD*, WCHAR*, WORD*, QWORD*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::AddScript(LPCWSTR, LPCWSTR, QWORD)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::RemoveScript(WORD)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetCodecInfoCount(DWORD*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetCodecInfo(DWORD, WORD*, WCHAR*, WORD*, WCHAR*, WMT_CODEC_INFO_TYPE*, WORD*, BYTE*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetAttributeCountEx(WORD, WORD*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetAttributeIndices(WORD, LPCWSTR, WORD*, WORD*, WORD*)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::GetAttributeByIndexEx(WORD, WORD, LPWSTR, WORD*, WMT_ATTR_DATATYPE*, WORD*, BYTE*, DWORD*)
{
    return E_NOTIMPL;
}
// To change an attribute, call AddAttribute or SetAttribute again with the same name.
HRESULT WmWriter::ModifyAttribute(WORD, WORD, WMT_ATTR_DATATYPE, WORD, const BYTE*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::DeleteAttribute(WORD, WORD)
{
    return E_NOTIMPL;
}
HRESULT WmWriter::AddCodecInfo(LPCWSTR, LPCWSTR, WMT_CODEC_INFO_TYPE, WORD, BYTE*)
{
    return E_NOTIMPL;
}

}  // namespace tamo::wmf
