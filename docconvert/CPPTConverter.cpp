/*
 * Drives the presentation application through late-bound calls and turns each slide into a
 * metafile with a title. OpenFile must succeed before Convert: it leaves the open presentation in
 * m_presentation, which Convert walks and CloseFile or the destructor gives up. Pages and the last
 * error text gather in m_pages, from which the getters answer. Automation failures travel as
 * ui::ComError and become an HRESULT with a recorded text in the public methods.
 */
#include "docconvert/CPPTConverter.h"

#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <string>

#include "convserver/convert/Automation.h"
#include "docconvert/core/CompoundFile.h"
#include "platform/ui/ComError.h"

namespace tamo::docconvert {
namespace {

using convserver::CallMethod;
using convserver::DispatchOf;
using convserver::GetObjectPath;
using convserver::GetProperty;
using convserver::NumberOf;
using convserver::TextOf;

constexpr LONG kExportWidth = 400;
constexpr LONG kExportHeight = 300;
constexpr int kMaxNameTries = 10000;

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A new temporary name "doccvt<n>.wmf": in the folder TMP names when it
// exists, else in the current folder; n is chosen so that no such file
// exists yet.
std::wstring NewPageFileName()
{
    // Shared by the whole process and atomic, so that two threads draw different numbers. Starting
    // at the process id times 1000 keeps processes apart: process 1234 begins with doccvt1234000.
    static std::atomic<unsigned> next{::GetCurrentProcessId() * 1000u};
    std::wstring folder = L".";
    wchar_t tmp[MAX_PATH] = {};
    const DWORD tmpLength = ::GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
    // 0 means that TMP is unset or empty; MAX_PATH or more is the size needed, with nothing usable
    // in the buffer.
    if (tmpLength > 0 && tmpLength < MAX_PATH) {
        const DWORD attributes = ::GetFileAttributesW(tmp);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            folder = tmp;
    }
    // Made absolute because another process writes the file, and its current folder may differ
    // from this one's.
    wchar_t full[MAX_PATH] = {};
    const DWORD length = ::GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
    if (length > 0 && length < MAX_PATH)
        folder.assign(full, length);
    for (int tries = 0; tries < kMaxNameTries; ++tries) {
        const std::wstring base = folder + L"\\doccvt" + std::to_wstring(next++);
        if (!Exists(base) && !Exists(base + L".wmf"))
            return base + L".wmf";
    }
    throw ui::ComError(E_FAIL, L"No temporary file name is left.");
}

// A slide without a title makes the lookup throw, which is an ordinary case here: slide 3 is then
// called "Page 3".
std::wstring SlideTitle(IDispatch* slide, LONG number)
{
    try {
        const ui::ComPtr<IDispatch> range =
            GetObjectPath(slide, {L"Shapes", L"Title", L"TextFrame", L"TextRange"});
        return TextOf(GetProperty(range.Get(), L"Text"));
    } catch (const ui::ComError&) {
        wchar_t title[32];
        std::swprintf(title, 32, L"Page %lu", static_cast<unsigned long>(number));
        return title;
    }
}

}  // namespace

CPPTConverter::~CPPTConverter()
{
    m_pages.DeletePageFiles();
    if (m_presentation) {
        // An exception must not leave a destructor, so a failing Close is dropped and the
        // reference is released all the same.
        try {
            CallMethod(m_presentation.Get(), L"Close");
        } catch (...) {
        }
        m_presentation.Reset();
    }
}

HRESULT CPPTConverter::Fail(HRESULT code, std::wstring text)
{
    m_pages.SetError(code, std::move(text));
    return code;
}

HRESULT CPPTConverter::OpenFile(const wchar_t* path)
{
    if (!IsCompoundFile(path))
        return Fail(E_FAIL, L"Invalid PowerPoint file");
    HRESULT hr = m_com.Enter();
    ui::ComPtr<IDispatch> application;
    if (SUCCEEDED(hr))
        hr = convserver::CreateAutomationObject(L"PowerPoint.Application", application);
    if (FAILED(hr))
        return Fail(hr, L"Failed to creae PowerPoint Application");
    try {
        const ui::ComPtr<IDispatch> presentations =
            DispatchOf(GetProperty(application.Get(), L"Presentations"));
        if (!presentations)
            throw ui::ComError(E_NOINTERFACE, L"The application has no presentations.");
        // The zeros after the path are ReadOnly, Untitled and WithWindow: the presentation opens
        // without a window.
        const ui::ComPtr<IDispatch> opened =
            DispatchOf(CallMethod(presentations.Get(), L"Open",
                                  {ui::Variant(path), ui::Variant(0), ui::Variant(0), ui::Variant(0)}));
        if (!opened)
            throw ui::ComError(E_NOINTERFACE, L"The presentation did not open.");
        m_presentation = opened;
    } catch (const ui::ComError& error) {
        return Fail(error.Code(), error.Text());
    }
    return S_OK;
}

HRESULT CPPTConverter::CloseFile()
{
    if (!m_presentation)
        return S_OK;
    // Moved out before the call, so that a presentation whose Close fails is not closed a second
    // time by the destructor.
    ui::ComPtr<IDispatch> presentation = std::move(m_presentation);
    try {
        CallMethod(presentation.Get(), L"Close");
    } catch (const ui::ComError& error) {
        return Fail(error.Code(), error.Text());
    }
    return S_OK;
}

HRESULT CPPTConverter::Convert(PageCallback callback, void* user)
{
    m_pages.titles.clear();
    m_pages.paths.clear();
    if (!m_presentation)
        return Fail(kNotOpened, L"PowerPoint file is not opened yet");
    try {
        const ui::ComPtr<IDispatch> slides = DispatchOf(GetProperty(m_presentation.Get(), L"Slides"));
        if (!slides)
            throw ui::ComError(E_NOINTERFACE, L"The presentation has no slides.");
        const LONG count = NumberOf(GetProperty(slides.Get(), L"Count"));
        m_pages.pageCount = count < 0 ? 0 : static_cast<int>(count);
        // The Slides collection counts from 1, so m serves both as the index for Item and as the
        // page number for the callback.
        for (LONG m = 1; m <= count; ++m) {
            const ui::ComPtr<IDispatch> slide =
                DispatchOf(CallMethod(slides.Get(), L"Item", {ui::Variant(m)}));
            if (!slide)
                throw ui::ComError(E_NOINTERFACE, L"The slide is missing.");
            const std::wstring file = NewPageFileName();
            CallMethod(slide.Get(), L"Export",
                       {ui::Variant(file), ui::Variant(L"wmf"), ui::Variant(kExportWidth),
                        ui::Variant(kExportHeight)});
            // Title and path are added together and only after the export succeeded, so that the
            // same index in both lists means the same page and no path stands for a failed export.
            m_pages.titles.push_back(SlideTitle(slide.Get(), m));
            m_pages.paths.push_back(file);
            // A callback that returns false stops the work without an error; the pages exported so
            // far stay listed.
            if (callback && !callback(user, static_cast<int>(m), m_pages.pageCount))
                return S_OK;
        }
    } catch (const ui::ComError& error) {
        return Fail(error.Code(), error.Text());
    }
    return S_OK;
}

}  // namespace tamo::docconvert
