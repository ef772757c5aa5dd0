/*
 * Opens an ASF file for marker editing and shows its header attributes. An object is open exactly
 * while m_editor is set, and calls that need the file return NS_E_INVALID_REQUEST without it.
 * Attributes come from a snapshot taken in Open, markers from the editor itself. m_lock serialises
 * access to both, and exceptions from opening, flushing and adding markers are turned into
 * HRESULTs.
 */
#include "platform/wmf/com/WmMetadataEditor.h"

#include <cwchar>
#include <filesystem>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/com/WmfApi.h"

namespace tamo::wmf {

HRESULT WmMetadataEditor::Open(const WCHAR* path)
{
    if (!path)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    // A second Open is refused rather than switching files; the caller has to Close first.
    if (m_editor)
        return NS_E_INVALID_REQUEST;
    try {
        auto editor = std::make_unique<asf::AsfFileEditor>(std::filesystem::path(path));
        // The snapshot is built while the editor is still a local. If either step throws, m_editor
        // stays null, so the object still counts as closed and Open can be tried again.
        m_header = WmHeaderInfo(editor->Info());
        m_editor = std::move(editor);
    } catch (const asf::AsfError&) {
        return NS_E_INVALID_INPUT_FORMAT;
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT WmMetadataEditor::Close()
{
    std::lock_guard hold(m_lock);
    if (!m_editor)
        return NS_E_INVALID_REQUEST;
    // Flush is not called here, so a caller that wants its changes written calls it before Close.
    // The old m_header stays behind, but the getters test m_editor before they use it.
    m_editor.reset();
    return S_OK;
}

HRESULT WmMetadataEditor::Flush()
{
    std::lock_guard hold(m_lock);
    if (!m_editor)
        return NS_E_INVALID_REQUEST;
    try {
        m_editor->Flush();
    } catch (const asf::AsfError&) {
        // AsfError is caught ahead of std::exception so that a failure in the ASF layer is
        // reported as a write error and anything else as E_FAIL.
        return NS_E_FILE_WRITE;
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT WmMetadataEditor::GetAttributeCount(WORD stream, WORD* count)
{
    std::lock_guard hold(m_lock);
    return m_editor ? m_header.GetAttributeCount(stream, count) : NS_E_INVALID_REQUEST;
}

HRESULT WmMetadataEditor::GetAttributeByIndex(WORD index, WORD* stream, WCHAR* name, WORD* nameChars,
                                              WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length)
{
    std::lock_guard hold(m_lock);
    return m_editor ? m_header.GetAttributeByIndex(index, stream, name, nameChars, type, value, length)
                    : NS_E_INVALID_REQUEST;
}

HRESULT WmMetadataEditor::GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                             WORD* length)
{
    std::lock_guard hold(m_lock);
    return m_editor ? m_header.GetAttributeByName(stream, name, type, value, length) : NS_E_INVALID_REQUEST;
}

HRESULT WmMetadataEditor::GetMarkerCount(WORD* count)
{
    std::lock_guard hold(m_lock);
    // Asks the editor for its list at each call, because m_header holds attributes only.
    return m_editor ? WmHeaderInfo::GetMarkerCount(m_editor->Markers(), count) : NS_E_INVALID_REQUEST;
}

HRESULT WmMetadataEditor::GetMarker(WORD index, WCHAR* name, WORD* nameChars, QWORD* time)
{
    std::lock_guard hold(m_lock);
    return m_editor ? WmHeaderInfo::GetMarker(m_editor->Markers(), index, name, nameChars, time)
                    : NS_E_INVALID_REQUEST;
}

HRESULT WmMetadataEditor::AddMarker(LPCWSTR name, QWORD time)
{
    if (!name)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    if (!m_editor)
        return NS_E_INVALID_REQUEST;
    // The scan stops one character past the limit. A name of exactly the maximum length passes, a
    // longer one yields maximum + 1 and is refused, and an unterminated name is not read further
    // than that.
    const size_t chars = wcsnlen(name, asf::AsfFileEditor::kMaxMarkerNameChars + 1);
    if (chars > asf::AsfFileEditor::kMaxMarkerNameChars)
        return E_INVALIDARG;
    try {
        m_editor->AddMarker(std::u16string(reinterpret_cast<const char16_t*>(name), chars), time);
    } catch (const asf::AsfError&) {
        // An AsfError at this point means the editor turned the marker down, so it is reported as
        // a bad argument.
        return E_INVALIDARG;
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT WmMetadataEditor::RemoveMarker(WORD index)
{
    std::lock_guard hold(m_lock);
    if (!m_editor)
        return NS_E_INVALID_REQUEST;
    // The index is checked against the current list under the same lock as the removal, so the
    // list cannot change between the two through this object.
    if (index >= m_editor->Markers().size())
        return E_INVALIDARG;
    m_editor->RemoveMarker(index);
    return S_OK;
}

// Scripts are never written by this program and attributes are not edited here.
HRESULT WmMetadataEditor::SetAttribute(WORD, LPCWSTR, WMT_ATTR_DATATYPE, const BYTE*, WORD)
{
    return E_NOTIMPL;
}
HRESULT WmMetadataEditor::GetScriptCount(WORD* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}
HRESULT WmMetadataEditor::GetScript(WORD, WCHAR*, WORD*, WCHAR*, WORD*, QWORD*)
{
    // The script count is reported as zero, so no index can be valid; RemoveScript answers the
    // same way.
    return E_INVALIDARG;
}
HRESULT WmMetadataEditor::AddScript(LPCWSTR, LPCWSTR, QWORD)
{
    return E_NOTIMPL;
}
HRESULT WmMetadataEditor::RemoveScript(WORD)
{
    return E_INVALIDARG;
}

}  // namespace tamo::wmf
