/*
 * Drives automation objects by member name and turns their results into plain C++ values.
 * CallMethod, GetProperty and PutProperty differ only in the flags they give to one shared Invoke,
 * which packs the arguments and turns a failure into an exception. DispatchOf, NumberOf, RealOf
 * and TextOf unpack what comes back, and the small builders at the end shape arguments. Creation
 * is the exception to the throwing rule: it reports an HRESULT, so a caller can test whether an
 * application is available.
 */
#include "convserver/convert/Automation.h"

#include <vector>

#include "platform/ui/ComError.h"

namespace tamo::convserver {

namespace {

// Application-defined error numbers of an EXCEPINFO count from here.
constexpr ULONG kDispatchErrorBase = 0x80040200;

ui::Variant Invoke(IDispatch* object, const wchar_t* name, WORD flags,
                   std::initializer_list<ui::Variant> args)
{
    // A null object, such as an empty DispatchOf result passed on, becomes an exception here and
    // not a crash.
    if (!object)
        ui::CheckHr(E_POINTER);
    DISPID member = DISPID_UNKNOWN;
    auto* names = const_cast<LPOLESTR>(name);
    ui::CheckHr(object->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &member), object,
                IID_IDispatch);
    // Arguments travel last first.
    std::vector<VARIANT> values;
    // These are flat copies of the VARIANT structures: strings and interfaces still belong to
    // `args`, which outlives the call, so nothing in `values` may be cleared. For (a, b, c) the
    // vector holds c, b, a.
    for (auto it = args.end(); it != args.begin();)
        values.push_back((--it)->Get());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
    // A property put must name its new value with DISPID_PROPERTYPUT; IDispatch implementations
    // commonly reject the call otherwise. `putId` has to stay alive until Invoke returns, because
    // only its address is passed.
    if (flags == DISPATCH_PROPERTYPUT) {
        parameters.rgdispidNamedArgs = &putId;
        parameters.cNamedArgs = 1;
    }
    ui::Variant result;
    EXCEPINFO exception{};
    UINT badArgument = 0;
    const HRESULT hr = object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                                      flags == DISPATCH_PROPERTYPUT ? nullptr : result.GetAddress(),
                                      &exception, &badArgument);
    if (hr == DISP_E_EXCEPTION) {
        // An object may postpone filling in the exception; without this call the code and the
        // strings could still be empty.
        if (exception.pfnDeferredFillIn)
            exception.pfnDeferredFillIn(&exception);
        // An object sets either scode or wCode. With scode 0 and wCode 5 the code becomes
        // 0x80040205; with both 0 it is E_FAIL, so the error thrown never carries S_OK.
        HRESULT code = exception.scode;
        if (code == 0 && exception.wCode != 0)
            code = static_cast<HRESULT>(kDispatchErrorBase + exception.wCode);
        if (code == 0)
            code = E_FAIL;
        // Copied before the strings are freed: the receiver of an EXCEPINFO owns its three BSTRs.
        // SysFreeString accepts null, so strings left unset need no test.
        const std::wstring text = exception.bstrDescription ? exception.bstrDescription : L"";
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        throw ui::ComError(code, text.empty() ? ui::HresultText(code) : text);
    }
    ui::CheckHr(hr);
    return result;
}

// Failures that say the server process COM handed the request to was
// ending (idle after its last client, or quitting), not that the class
// cannot be made: a fresh server takes the second try. A server started
// while the last one was still ending may also miss COM's wait for its
// class (execution failure).
bool ServerWasEnding(HRESULT hr)
{
    const HRESULT ending[] = {CO_E_SERVER_STOPPING,
                              CO_E_SERVER_EXEC_FAILURE,
                              CO_E_OBJNOTCONNECTED,
                              RPC_E_DISCONNECTED,
                              RPC_E_SERVER_DIED,
                              RPC_E_SERVER_DIED_DNE,
                              HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),
                              HRESULT_FROM_WIN32(RPC_S_CALL_FAILED),
                              HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE)};
    for (const HRESULT code : ending) {
        if (hr == code)
            return true;
    }
    return false;
}

// Returns the first failure of three steps: create, run, ask for IDispatch. The second try in
// CreateAutomationObject repeats all of them, since a server can also go away between creation and
// OleRun.
HRESULT CreateAndRun(const CLSID& clsid, ui::ComPtr<IDispatch>& object)
{
    ui::ComPtr<IUnknown> unknown;
    HRESULT hr = unknown.CoCreateInstance(clsid, CLSCTX_ALL);
    if (FAILED(hr))
        return hr;
    hr = OleRun(unknown.Get());
    if (FAILED(hr))
        return hr;
    return unknown.As(object);
}

}  // namespace

HRESULT CreateAutomationObject(const wchar_t* progId, ui::ComPtr<IDispatch>& object)
{
    // Cleared first, so a caller that reuses its pointer does not keep an earlier object after a
    // failure.
    object = nullptr;
    CLSID clsid{};
    // A text in braces would be read as a class id; only names are asked for.
    if (!progId || progId[0] == L'{')
        return E_INVALIDARG;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr))
        return hr;
    hr = CreateAndRun(clsid, object);
    // Tried again once only; the second result is returned whatever it is. Other failures, such as
    // an unregistered class, would not change with a repeat and are returned at once.
    if (ServerWasEnding(hr)) {
        object = nullptr;
        hr = CreateAndRun(clsid, object);
    }
    return hr;
}

ui::Variant CallMethod(IDispatch* object, const wchar_t* name, std::initializer_list<ui::Variant> args)
{
    // Both flags are set because a name alone does not tell a method from a property with
    // arguments; the object picks the one it has.
    return Invoke(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
}

ui::Variant GetProperty(IDispatch* object, const wchar_t* name)
{
    return Invoke(object, name, DISPATCH_PROPERTYGET, {});
}

void PutProperty(IDispatch* object, const wchar_t* name, const ui::Variant& value)
{
    Invoke(object, name, DISPATCH_PROPERTYPUT, {value});
}

ui::ComPtr<IDispatch> DispatchOf(const ui::Variant& value)
{
    ui::ComPtr<IDispatch> dispatch;
    // The type must be exactly VT_DISPATCH. A result of another type, a null pointer or a failed
    // QueryInterface all leave the returned pointer null, and the caller has to test it.
    if (value.Type() == VT_DISPATCH && value.Get().pdispVal)
        value.Get().pdispVal->QueryInterface(IID_IDispatch,
                                             reinterpret_cast<void**>(dispatch.ReleaseAndGetAddressOf()));
    return dispatch;
}

LONG NumberOf(const ui::Variant& value)
{
    // Converted on a copy, so the caller's value keeps its type. RealOf and TextOf work the same
    // way.
    ui::Variant number(value);
    if (!number.ChangeType(VT_I4))
        ui::CheckHr(DISP_E_TYPEMISMATCH);
    return number.Get().lVal;
}

double RealOf(const ui::Variant& value)
{
    ui::Variant number(value);
    if (!number.ChangeType(VT_R8))
        ui::CheckHr(DISP_E_TYPEMISMATCH);
    return number.Get().dblVal;
}

std::wstring TextOf(const ui::Variant& value)
{
    ui::Variant text(value);
    if (!text.ChangeType(VT_BSTR))
        ui::CheckHr(DISP_E_TYPEMISMATCH);
    const BSTR bstr = text.Get().bstrVal;
    // The length comes from the BSTR itself, so a text with embedded null characters is kept
    // whole. A null BSTR is a valid empty string.
    return bstr ? std::wstring(bstr, SysStringLen(bstr)) : std::wstring();
}

ui::ComPtr<IDispatch> GetObjectPath(IDispatch* object, std::initializer_list<const wchar_t*> names)
{
    // With no names the result is the starting object itself.
    ui::ComPtr<IDispatch> current(object);
    for (const wchar_t* name : names) {
        ui::ComPtr<IDispatch> next = DispatchOf(GetProperty(current.Get(), name));
        if (!next)
            ui::CheckHr(DISP_E_TYPEMISMATCH);
        current = next;
    }
    return current;
}

ui::Variant MissingArgument()
{
    ui::Variant missing;
    VARIANT* slot = missing.GetAddress();
    slot->vt = VT_ERROR;
    slot->scode = DISP_E_PARAMNOTFOUND;
    return missing;
}

ui::Variant ShortBool(bool value)
{
    // Automation's true has all bits set, hence -1 and not 1.
    return ShortNumber(value ? -1 : 0);
}

ui::Variant ShortNumber(SHORT value)
{
    ui::Variant number;
    VARIANT* slot = number.GetAddress();
    slot->vt = VT_I2;
    slot->iVal = value;
    return number;
}

ui::Variant IntNumber(INT value)
{
    ui::Variant number;
    VARIANT* slot = number.GetAddress();
    slot->vt = VT_INT;
    slot->intVal = value;
    return number;
}

}  // namespace tamo::convserver
