#pragma once
// Late-bound calls on automation objects, by member name, in place of
// wrappers generated from an application's type library.
//
// Every call looks the name up (GetIDsOfNames) and invokes it with the
// arguments in their declared order. A failing call throws ui::ComError:
// for an exception the object raised (DISP_E_EXCEPTION) its EXCEPINFO gives
// the code (scode, or 0x80040200 + wCode) and the text (its description, or
// the system's text for the code); any other failure carries its own
// HRESULT. Callers that store a failure for the client take the code and
// format the text with ComErrorText (threads/ErrorText.h).
//
// Nothing here keeps state; objects are used on the caller's apartment.
#include <windows.h>
#include <oleauto.h>

#include <initializer_list>
#include <string>

#include "platform/ui/ComPtr.h"
#include "platform/ui/Variant.h"

namespace tamo::convserver {

// Creates an object of the class named by `progId` in any server context,
// runs it (OleRun, which a local server needs before it is used) and
// returns its dispatch interface; the failure as HRESULT. Class ids in
// braces are refused: only names are asked for. A server that was ending
// as it was handed the request (it had just gone idle) is followed by one
// more try, which starts a fresh one.
HRESULT CreateAutomationObject(const wchar_t* progId, ui::ComPtr<IDispatch>& object);

// Calls a method, or reads a property that takes arguments (an indexed
// Item); the arguments in their declared order.
ui::Variant CallMethod(IDispatch* object, const wchar_t* name, std::initializer_list<ui::Variant> args = {});
ui::Variant GetProperty(IDispatch* object, const wchar_t* name);
void PutProperty(IDispatch* object, const wchar_t* name, const ui::Variant& value);
// Follows a chain of object properties (Shapes, Title, ...); throws
// ui::ComError when a link is missing or holds no object.
ui::ComPtr<IDispatch> GetObjectPath(IDispatch* object, std::initializer_list<const wchar_t*> names);

// The dispatch interface a result holds; null when it holds none.
ui::ComPtr<IDispatch> DispatchOf(const ui::Variant& value);
// The number a result holds; throws ui::ComError when it holds none.
LONG NumberOf(const ui::Variant& value);
// The floating-point number a result holds; throws ui::ComError otherwise.
double RealOf(const ui::Variant& value);
// The text a result holds; throws ui::ComError when it cannot be text.
std::wstring TextOf(const ui::Variant& value);

// Arguments in the forms office applications take.
// An optional argument left out: VT_ERROR holding DISP_E_PARAMNOTFOUND.
ui::Variant MissingArgument();
// A boolean as VT_I2: -1 for true, 0 for false.
ui::Variant ShortBool(bool value);
ui::Variant ShortNumber(SHORT value);
// A plain C int (VT_INT).
ui::Variant IntNumber(INT value);

}  // namespace tamo::convserver
