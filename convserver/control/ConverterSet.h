#pragma once
// The server's converters by document kind.
#include "convserver/control/IConverterFactory.h"

namespace tamo::convserver {

class ConverterSet : public IConverterFactory {
public:
    // Throws when this build has no converter for `kind`.
    std::unique_ptr<CConvThread> Create(ConvKind kind, const ConvRequest& request) override;
};

}  // namespace tamo::convserver
