#pragma once
// The writer: one input per profile stream (in profile order), samples from
// any thread, and the file written through our ASF container to the file
// sink added before BeginWriting. File-level attributes are set before
// writing begins, since they live in the header written first.
//
// Samples are stored in the order they arrive; send times follow their
// presentation times (the send time given to WriteStreamSample is not used).
//
// SetOutputFilename creates the file at once, with an index, and never
// replaces an existing file (ERROR_FILE_EXISTS): the caller picks a new name.
// It serves copies made from another recording, which stays: the file is
// written in large pieces and left to the system to bring to disk, so the
// copy runs at the speed of the reading, not of the disk. A recording goes
// through a file sink of its own (AddSink), which syncs it to disk as it
// grows.
// "Duration", "Seekable" and "Broadcast" are refused (E_INVALIDARG): the
// file's own properties give them.
//
// Failures reach the caller: BeginWriting, every write and EndWriting return
// the failure, and once a write has failed every later write and EndWriting
// fail too (the file keeps what reached it).
#include <windows.h>
#include <wmsdkidl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/wmf/asf/AsfFileWriter.h"
#include "platform/wmf/codec/StreamInput.h"
#include "platform/ui/ComPtr.h"
#include "platform/wmf/com/ComObject.h"
#include "platform/wmf/com/WmFileSink.h"
#include "platform/wmf/profile/Profile.h"

namespace tamo::wmf {

class WmWriter final : public ComObject<IWMWriter, IWMWriterAdvanced, IWMHeaderInfo3> {
public:
    // IWMWriter
    HRESULT STDMETHODCALLTYPE SetProfileByID(REFGUID id) override;
    HRESULT STDMETHODCALLTYPE SetProfile(IWMProfile* profile) override;
    HRESULT STDMETHODCALLTYPE SetOutputFilename(const WCHAR* path) override;
    HRESULT STDMETHODCALLTYPE GetInputCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetInputProps(DWORD input, IWMInputMediaProps** props) override;
    HRESULT STDMETHODCALLTYPE SetInputProps(DWORD input, IWMInputMediaProps* props) override;
    HRESULT STDMETHODCALLTYPE GetInputFormatCount(DWORD input, DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** props) override;
    HRESULT STDMETHODCALLTYPE BeginWriting() override;
    HRESULT STDMETHODCALLTYPE EndWriting() override;
    HRESULT STDMETHODCALLTYPE AllocateSample(DWORD sizeBytes, INSSBuffer** sample) override;
    HRESULT STDMETHODCALLTYPE WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) override;
    HRESULT STDMETHODCALLTYPE Flush() override;
    // IWMWriterAdvanced
    HRESULT STDMETHODCALLTYPE GetSinkCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetSink(DWORD index, IWMWriterSink** sink) override;
    HRESULT STDMETHODCALLTYPE AddSink(IWMWriterSink* sink) override;
    HRESULT STDMETHODCALLTYPE RemoveSink(IWMWriterSink* sink) override;
    HRESULT STDMETHODCALLTYPE WriteStreamSample(WORD stream, QWORD time, DWORD sendTimeMs, QWORD duration,
                                                DWORD flags, INSSBuffer* sample) override;
    HRESULT STDMETHODCALLTYPE SetLiveSource(WINBOOL live) override;
    HRESULT STDMETHODCALLTYPE IsRealTime(WINBOOL* realTime) override;
    HRESULT STDMETHODCALLTYPE GetWriterTime(QWORD* time) override;
    HRESULT STDMETHODCALLTYPE GetStatistics(WORD stream, WM_WRITER_STATISTICS* statistics) override;
    HRESULT STDMETHODCALLTYPE SetSyncTolerance(DWORD windowMs) override;
    HRESULT STDMETHODCALLTYPE GetSyncTolerance(DWORD* windowMs) override;
    // IWMHeaderInfo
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
    // IWMHeaderInfo2
    HRESULT STDMETHODCALLTYPE GetCodecInfoCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetCodecInfo(DWORD index, WORD* nameChars, WCHAR* name, WORD* descriptionChars,
                                           WCHAR* description, WMT_CODEC_INFO_TYPE* type, WORD* infoBytes,
                                           BYTE* info) override;
    // IWMHeaderInfo3
    HRESULT STDMETHODCALLTYPE GetAttributeCountEx(WORD stream, WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAttributeIndices(WORD stream, LPCWSTR name, WORD* language, WORD* indices,
                                                  WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAttributeByIndexEx(WORD stream, WORD index, LPWSTR name, WORD* nameChars,
                                                    WMT_ATTR_DATATYPE* type, WORD* language, BYTE* value,
                                                    DWORD* length) override;
    HRESULT STDMETHODCALLTYPE ModifyAttribute(WORD stream, WORD index, WMT_ATTR_DATATYPE type, WORD language,
                                              const BYTE* value, DWORD length) override;
    // File-level attributes only (stream 0, language 0), before BeginWriting;
    // an attribute of the same name is replaced.
    HRESULT STDMETHODCALLTYPE AddAttribute(WORD stream, LPCWSTR name, WORD* index, WMT_ATTR_DATATYPE type,
                                           WORD language, const BYTE* value, DWORD length) override;
    HRESULT STDMETHODCALLTYPE DeleteAttribute(WORD stream, WORD index) override;
    HRESULT STDMETHODCALLTYPE AddCodecInfo(LPCWSTR name, LPCWSTR description, WMT_CODEC_INFO_TYPE type,
                                           WORD infoBytes, BYTE* info) override;

protected:
    void* QueryBase(REFIID iid) override;

private:
    enum class State { kIdle = 1, kWriting, kFailed };

    struct Input {
        std::shared_ptr<StreamInput> input;
        std::string connectionName;
    };

    HRESULT Write(uint16_t stream, StreamInput* input, QWORD time, QWORD duration, DWORD flags,
                  std::span<const uint8_t> data, bool convert);
    HRESULT Fail(const std::exception& error);
    void CloseFile();

    std::mutex m_lock;
    State m_state = State::kIdle;
    std::optional<Profile> m_profile;
    std::vector<Input> m_inputs;
    std::vector<ui::ComPtr<IWMWriterSink>> m_sinks;
    std::vector<asf::AsfAttribute> m_attributes;
    ui::ComPtr<IAsfFileTarget> m_target;
    std::unique_ptr<asf::AsfFileWriter> m_file;
    QWORD m_lastTime = 0;
    DWORD m_syncToleranceMs = 0;
};

}  // namespace tamo::wmf
