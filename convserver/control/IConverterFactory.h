#pragma once
// Makes the converter for a document kind. The server passes its real
// converters; tests pass their own.
#include <memory>

#include "convserver/common/ConvKind.h"
#include "convserver/threads/CConvThread.h"

namespace tamo::convserver {

class IConverterFactory {
public:
    virtual ~IConverterFactory() = default;
    // Throws a std::exception (a ui::ComError for a failed COM call) when no
    // converter can be made.
    virtual std::unique_ptr<CConvThread> Create(ConvKind kind, const ConvRequest& request) = 0;
};

}  // namespace tamo::convserver
