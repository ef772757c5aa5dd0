#pragma once

#include <string>
#include <unordered_map>

#include "board/tools/IDrawTool.h"

// The one shared instance of every tool, by name: "handwrite", "line",
// "rect", "circle", "arc", "underline" and "erase". Built on first use and
// released at exit; user-interface thread only.
class ToolRegistry {
public:
    static ToolRegistry& Instance();

    // The registered tool itself (no copy, so every canvas that selects a
    // name shares one tool) with its count raised; empty for a null name or
    // a name that is not registered exactly so (case-sensitive).
    RefPtr<IDrawTool> GetTool(const char* name) const;

private:
    ToolRegistry();
    // Stores under the tool's name, replacing a tool stored there before.
    void Register(RefPtr<IDrawTool> tool);

    std::unordered_map<std::string, RefPtr<IDrawTool>> m_tools;
};
