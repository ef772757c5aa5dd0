/*
 * Picks the converter class for a document kind and hands the new object to the caller as its sole
 * owner. Print and Word depend on the virtual printer, so for these two its presence is checked
 * before the converter is built; the other kinds skip that step. No state is kept between calls.
 */
#include "convserver/control/ConverterSet.h"

#include <stdexcept>

#include "convserver/convert/CConvImageThread.h"
#include "convserver/convert/CConvPPTThread.h"
#include "convserver/convert/CConvPDFThread.h"
#include "convserver/convert/CConvPrintThread.h"
#include "convserver/convert/CConvWordThread.h"
#include "convserver/server/VirtualPrinterSetup.h"

namespace tamo::convserver {

std::unique_ptr<CConvThread> ConverterSet::Create(ConvKind kind, const ConvRequest& request)
{
    switch (kind) {
        case ConvKind::Image:
            return std::make_unique<CConvImageThread>(request);
        case ConvKind::Print: {
            // The printer comes with the server; a failed installation ends
            // the request with its text.
            SpoolerPrinterSetup printer;
            if (!printer.IsInstalled())
                printer.Install();
            return std::make_unique<CConvPrintThread>(request, DefaultPrintEnvironment());
        }
        case ConvKind::PowerPoint:
            return std::make_unique<CConvPPTThread>(request);
        case ConvKind::Word: {
            SpoolerPrinterSetup printer;
            // Same order as for Print: if Install throws, no Word converter is built.
            if (!printer.IsInstalled())
                printer.Install();
            return std::make_unique<CConvWordThread>(request, DefaultPrintEnvironment());
        }
        case ConvKind::Pdf:
            return std::make_unique<CConvPDFThread>(request);
        // A kind without a case above ends here, so the caller gets an exception and not a null
        // pointer.
        default:
            throw std::runtime_error("No converter is available for this document type");
    }
}

}  // namespace tamo::convserver
