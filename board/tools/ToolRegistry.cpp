/*
 * Creates the shared tools in the constructor, on the first call of Instance, and files each under
 * the name it reports itself. GetTool then only looks names up, so the set stays fixed after
 * construction.
 */
#include "board/tools/ToolRegistry.h"

#include "board/tools/ArcTool.h"
#include "board/tools/CircleTool.h"
#include "board/tools/EraseTool.h"
#include "board/tools/HandwriteTool.h"
#include "board/tools/LineTool.h"
#include "board/tools/RectTool.h"
#include "board/tools/UnderlineTool.h"

ToolRegistry& ToolRegistry::Instance()
{
    static ToolRegistry registry;
    return registry;
}

ToolRegistry::ToolRegistry()
{
    Register(MakeRef<HandwriteTool>());
    Register(MakeRef<LineTool>());
    Register(MakeRef<RectTool>());
    Register(MakeRef<CircleTool>());
    Register(MakeRef<ArcTool>());
    Register(MakeRef<UnderlineTool>());
    Register(MakeRef<EraseTool>());
}

void ToolRegistry::Register(RefPtr<IDrawTool> tool)
{
    m_tools[tool->GetName()] = std::move(tool);
}

RefPtr<IDrawTool> ToolRegistry::GetTool(const char* name) const
{
    if (!name)
        return nullptr;
    // Uses find because indexing would add an empty entry for an unknown name.
    const auto found = m_tools.find(name);
    return found == m_tools.end() ? nullptr : found->second;
}
