#include "ScriptedConverterSet.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ScriptedConverter.h"
#include "platform/ui/ComError.h"

namespace tamo::convserver::test {

std::unique_ptr<CConvThread> ScriptedConverterSet::Create(ConvKind kind, const ConvRequest& request)
{
    m_lastKind = kind;
    m_lastRequest = request;
    // "refuse <hex code> <text...>" as the first line: the converter cannot
    // be made, as one whose application failed in its constructor.
    std::ifstream script(request.documentPath.c_str());
    std::string line;
    if (script && std::getline(script, line) && line.rfind("refuse ", 0) == 0) {
        std::istringstream words(line.substr(7));
        std::string code;
        std::string text;
        words >> code;
        std::getline(words >> std::ws, text);
        throw ui::ComError(static_cast<HRESULT>(std::strtoul(code.c_str(), nullptr, 16)),
                           std::wstring(text.begin(), text.end()));
    }
    return std::make_unique<ScriptedConverter>(request);
}

}  // namespace tamo::convserver::test
