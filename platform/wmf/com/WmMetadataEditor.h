#pragma once
// The metadata editor: opens a finished recording, shows its header through
// IWMHeaderInfo, takes markers, and on Flush rewrites the file through a
// temporary file and one rename, so a failed flush leaves the file as it was.
// Attributes are shown but not changed here (nothing in the program edits them).
#include <windows.h>
#include <wmsdkidl.h>

#include <memory>
#include <mutex>

#include "platform/wmf/asf/AsfFileEditor.h"
#include "platform/wmf/com/ComObject.h"
#include "platform/wmf/com/WmHeaderInfo.h"

namespace tamo::wmf {

class WmMetadataEditor final : public ComObject<IWMMetadataEditor, IWMHeaderInfo> {
public:
    // IWMMetadataEditor
    HRESULT STDMETHODCALLTYPE Open(const WCHAR* path) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE Flush() override;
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

private:
    std::mutex m_lock;
    std::unique_ptr<asf::AsfFileEditor> m_editor;  // null while no file is open
    WmHeaderInfo m_header;
};

}  // namespace tamo::wmf
