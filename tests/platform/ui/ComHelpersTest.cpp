// COM client helpers: reference counting, BSTR and VARIANT ownership, and
// failures that carry the failing object's error text.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "platform/ui/Bstr.h"
#include "platform/ui/ComError.h"
#include "platform/ui/ComPtr.h"
#include "platform/ui/Variant.h"

namespace tamo::ui {
namespace {

// A counted object that can report errors through IErrorInfo.
class CountedObject : public ISupportErrorInfo {
public:
    // `vouchesForErrors` decides what InterfaceSupportsErrorInfo answers, and so whether CheckHr
    // may use the thread's error text.
    explicit CountedObject(bool vouchesForErrors) : m_vouches(vouchesForErrors) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_ISupportErrorInfo) {
            *object = static_cast<ISupportErrorInfo*>(this);
            // The pointer handed out carries its own reference, which the receiver has to release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    // Reaching zero deletes nothing: the tests keep these objects on the stack and read `count`
    // after the last release. Plain arithmetic is enough because one thread does all the counting.
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override
    {
        // S_FALSE is a success code too, so a caller has to compare with S_OK; SUCCEEDED would
        // take both answers for yes.
        return m_vouches ? S_OK : S_FALSE;
    }

    // Fails with `hr` and leaves `text` in the thread's error object.
    HRESULT Fail(HRESULT hr, const wchar_t* text)
    {
        ICreateErrorInfo* create = nullptr;
        if (SUCCEEDED(::CreateErrorInfo(&create))) {
            create->SetDescription(const_cast<LPOLESTR>(text));
            IErrorInfo* info = nullptr;
            create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
            ::SetErrorInfo(0, info);
            // SetErrorInfo holds a reference of its own, so both local ones are given back here
            // and the error object lives on in the thread.
            info->Release();
            create->Release();
        }
        return hr;
    }

    ULONG count = 0;

private:
    bool m_vouches;
};

// The object outlives the inner block, so the count can still be read once every pointer is gone.
TEST(ComPtr, CountsItsReferences)
{
    CountedObject object(true);
    {
        ComPtr<ISupportErrorInfo> first(&object);
        EXPECT_EQ(object.count, 1u);
        ComPtr<ISupportErrorInfo> copy = first;
        EXPECT_EQ(object.count, 2u);
        copy = copy;  // self-assignment keeps the reference
        EXPECT_EQ(object.count, 2u);
        // A move hands the reference over: the count stays at 2 and `copy` ends up empty.
        ComPtr<ISupportErrorInfo> moved = std::move(copy);
        EXPECT_EQ(object.count, 2u);
        EXPECT_FALSE(copy);
        // As goes through QueryInterface, whose AddRef raises the count from 2 to 3.
        ComPtr<IUnknown> unknown = first.As<IUnknown>();
        EXPECT_TRUE(unknown);
        EXPECT_EQ(object.count, 3u);
        // An interface the object refuses gives an empty pointer and leaves the count alone.
        EXPECT_FALSE(first.As<IDispatch>());
        moved = nullptr;
        EXPECT_EQ(object.count, 2u);
        // Detach lets go without releasing, so `raw` now stands for one of the two references.
        ISupportErrorInfo* raw = first.Detach();
        EXPECT_EQ(object.count, 2u);
        first.Attach(raw);  // takes the reference over without a new count
        EXPECT_EQ(object.count, 2u);
    }
    // `first` and `unknown` held the last two references and dropped them at the end of the block.
    EXPECT_EQ(object.count, 0u);
}

TEST(ComError, CarriesTheTextOfTheErrorObject)
{
    CountedObject vouching(true);
    try {
        // Fail runs before CheckHr is entered, so the error object is already in the thread when
        // CheckHr looks for it.
        CheckHr(vouching.Fail(E_FAIL, L"Conversion server is busy"), &vouching, IID_IUnknown);
        FAIL() << "no exception";
    } catch (const ComError& error) {
        EXPECT_EQ(error.Code(), E_FAIL);
        EXPECT_EQ(error.Text(), L"Conversion server is busy");
        EXPECT_STREQ(error.what(), "Conversion server is busy");
    }

    // The error object was taken: the next failure does not repeat it.
    try {
        CheckHr(E_INVALIDARG);
        FAIL() << "no exception";
    } catch (const ComError& error) {
        EXPECT_EQ(error.Code(), E_INVALIDARG);
        EXPECT_EQ(error.Text(), HresultText(E_INVALIDARG));
        EXPECT_NE(error.Text(), L"Conversion server is busy");
    }

    // An object that does not vouch for its interface gets the system's text.
    CountedObject silent(false);
    try {
        // The thread does hold a text here, but the object answers S_FALSE, so that text must not
        // be reported as its own.
        CheckHr(silent.Fail(E_ACCESSDENIED, L"stale text"), &silent, IID_IUnknown);
        FAIL() << "no exception";
    } catch (const ComError& error) {
        EXPECT_EQ(error.Text(), HresultText(E_ACCESSDENIED));
    }
    // S_FALSE is a success code, and only failures throw.
    EXPECT_NO_THROW(CheckHr(S_FALSE));
    // Zero shows that CheckHr released whatever interfaces it asked these objects for.
    EXPECT_EQ(vouching.count, 0u);
    EXPECT_EQ(silent.count, 0u);
}

TEST(Bstr, OwnsItsTextIncludingEmbeddedNuls)
{
    // The length is given because the constructor would otherwise stop at the NUL: 4 + 1 + 3 = 8
    // characters instead of 4.
    const std::wstring withNul(L"page\0two", 8);
    Bstr text(withNul);
    EXPECT_EQ(text.Length(), 8u);
    EXPECT_EQ(text.Str(), withNul);
    Bstr copy = text;
    // Each Bstr frees its own string, so two of them sharing one buffer would free it twice.
    EXPECT_NE(copy.Get(), text.Get());
    EXPECT_EQ(copy.Str(), withNul);
    copy = copy;
    EXPECT_EQ(copy.Str(), withNul);
    Bstr empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Str(), L"");
    BSTR out = text.Copy();  // what an [out] parameter hands over
    EXPECT_EQ(::SysStringLen(out), 8u);
    ::SysFreeString(out);
}

TEST(Variant, CopiesDeeplyAndConverts)
{
    Variant path(std::wstring(L"C:\\pages\\1.jpg"));
    Variant copy = path;
    ASSERT_EQ(copy.Type(), VT_BSTR);
    // The copy needs a string of its own, since clearing a VARIANT frees the BSTR in it.
    EXPECT_NE(copy.Get().bstrVal, path.Get().bstrVal);
    EXPECT_STREQ(copy.Get().bstrVal, L"C:\\pages\\1.jpg");
    copy = copy;
    EXPECT_STREQ(copy.Get().bstrVal, L"C:\\pages\\1.jpg");

    Variant number(LONG{153600});
    // The conversion happens in place: the same Variant holds the number before and its decimal
    // text after.
    ASSERT_TRUE(number.ChangeType(VT_BSTR));
    EXPECT_STREQ(number.Get().bstrVal, L"153600");
    Variant word(L"not a number");
    EXPECT_FALSE(word.ChangeType(VT_I4));
    Variant moved = std::move(path);
    // The source must end up empty, or both Variants would free the same string.
    EXPECT_EQ(path.Type(), VT_EMPTY);
    EXPECT_EQ(moved.Type(), VT_BSTR);
}

}  // namespace
}  // namespace tamo::ui
