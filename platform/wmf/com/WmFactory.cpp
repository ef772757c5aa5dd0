#include <new>

#include "platform/wmf/com/WmFileSink.h"
#include "platform/wmf/com/WmProfileManager.h"
#include "platform/wmf/com/WmWriter.h"
#include "platform/wmf/com/WmfApi.h"

namespace tamo::wmf {

HRESULT CreateProfileManager(IWMProfileManager** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = new (std::nothrow) WmProfileManager;
    return *manager ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateWriter(IWMWriter** writer)
{
    if (!writer)
        return E_POINTER;
    *writer = new (std::nothrow) WmWriter;
    return *writer ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateWriterFileSink(IWMWriterFileSink** sink)
{
    if (!sink)
        return E_POINTER;
    *sink = new (std::nothrow) WmFileSink;
    return *sink ? S_OK : E_OUTOFMEMORY;
}

}  // namespace tamo::wmf
