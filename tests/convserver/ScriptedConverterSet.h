#pragma once
// Every document kind converted by the scripted converter.
#include "convserver/control/IConverterFactory.h"

namespace tamo::convserver::test {

class ScriptedConverterSet : public IConverterFactory {
public:
    std::unique_ptr<CConvThread> Create(ConvKind kind, const ConvRequest& request) override;

    // The last request and kind, for tests that check what StartConvert passed.
    ConvKind LastKind() const { return m_lastKind; }
    const ConvRequest& LastRequest() const { return m_lastRequest; }

private:
    ConvKind m_lastKind = ConvKind::Image;
    ConvRequest m_lastRequest;
};

}  // namespace tamo::convserver::test
