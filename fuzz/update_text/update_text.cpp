// The update server's text over arbitrary bytes: the tokens it yields are
// then compared as versions, as the update check does.
#include <cstddef>
#include <cstdint>

#include "app/update/UpdateText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tamo::update::UpdateOffer offer;
    tamo::update::ParseUpdateText(reinterpret_cast<const char*>(data), size, offer);
    tamo::update::CompareVersions(offer.version, offer.installerAddress);
    tamo::update::CompareVersions(offer.installerAddress, offer.version);
    tamo::update::HexBytes(offer.signatureHex);
    return 0;
}
