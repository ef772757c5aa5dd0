#include "ScriptedConverterSet.h"

#include "ScriptedConverter.h"

namespace tamo::convserver::test {

std::unique_ptr<CConvThread> ScriptedConverterSet::Create(ConvKind kind, const ConvRequest& request)
{
    m_lastKind = kind;
    m_lastRequest = request;
    return std::make_unique<ScriptedConverter>(request);
}

}  // namespace tamo::convserver::test
