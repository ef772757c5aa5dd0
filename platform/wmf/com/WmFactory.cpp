/*
 * Creates the Windows Media objects on the heap and hands them out as interface pointers. A null
 * out pointer gives E_POINTER before anything is allocated. The allocations use nothrow new, so
 * running out of memory leaves null in the caller's pointer and returns E_OUTOFMEMORY, where plain
 * new would throw std::bad_alloc at a caller that expects an HRESULT.
 */
#include <new>

#include "platform/wmf/com/WmFileSink.h"
#include "platform/wmf/com/WmMetadataEditor.h"
#include "platform/wmf/com/WmProfileManager.h"
#include "platform/wmf/com/WmReader.h"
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

HRESULT CreateReader(IWMReader** reader)
{
    if (!reader)
        return E_POINTER;
    *reader = new (std::nothrow) WmReader;
    return *reader ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateMetadataEditor(IWMMetadataEditor** editor)
{
    if (!editor)
        return E_POINTER;
    *editor = new (std::nothrow) WmMetadataEditor;
    return *editor ? S_OK : E_OUTOFMEMORY;
}

}  // namespace tamo::wmf
