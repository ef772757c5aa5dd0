#include "remote/decode/Decoder.h"

#include <array>

#include "remote/rfb/CAvException.h"
#include "remote/decode/ZrleDecoder.h"

namespace morvu {
namespace {

using Registry = std::array<Decoder::Factory, Decoder::kEncodingSlots>;

// Built on first use, so the built-in decoders are there before any reader
// can ask, whatever the order of static initialisation.
Registry& Factories()
{
    static Registry registry = [] {
        Registry r{};
        r[ZrleDecoder::kEncoding] = &ZrleDecoder::Create;
        return r;
    }();
    return registry;
}

}  // namespace

void Decoder::registerDecoder(int encoding, Factory factory)
{
    if (encoding < 0 || encoding >= kEncodingSlots)
        throw InternalErrException("Decoder::registerDecoder: encoding out of range");
    Factories()[encoding] = factory;
}

std::unique_ptr<Decoder> Decoder::createDecoder(int encoding, IAvDataSource* source)
{
    if (encoding < 0 || encoding >= kEncodingSlots || !Factories()[encoding])
        return nullptr;
    return Factories()[encoding](source);
}

}  // namespace morvu
