#include "convserver/control/ConverterSet.h"

#include <stdexcept>

namespace tamo::convserver {

std::unique_ptr<CConvThread> ConverterSet::Create(ConvKind, const ConvRequest&)
{
    throw std::runtime_error("No converter is available for this document type");
}

}  // namespace tamo::convserver
