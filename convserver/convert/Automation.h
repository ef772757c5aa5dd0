#pragma once
// Late-bound calls on automation objects, by member name. A failing call
// throws ui::ComError with the object's own description when it left one.
#include <windows.h>
#include <oleauto.h>

#include <initializer_list>

#include "platform/ui/ComPtr.h"
#include "platform/ui/Variant.h"

namespace tamo::convserver {

// Creates an object of the class named by `progId` in any server context,
// runs it and returns its dispatch interface; the failure as HRESULT.
HRESULT CreateAutomationObject(const wchar_t* progId, ui::ComPtr<IDispatch>& object);

// Calls a method; the arguments in their declared order.
ui::Variant CallMethod(IDispatch* object, const wchar_t* name, std::initializer_list<ui::Variant> args = {});
ui::Variant GetProperty(IDispatch* object, const wchar_t* name);
void PutProperty(IDispatch* object, const wchar_t* name, const ui::Variant& value);

// The dispatch interface a result holds; null when it holds none.
ui::ComPtr<IDispatch> DispatchOf(const ui::Variant& value);
// The number a result holds; throws ui::ComError when it holds none.
LONG NumberOf(const ui::Variant& value);

}  // namespace tamo::convserver
