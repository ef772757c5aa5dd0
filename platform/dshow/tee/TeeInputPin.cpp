/*
 * Fans out what arrives at the tee's input. Each streaming call goes through the base pin or its
 * checks, then takes a fresh list of connected outputs and sends to them one after another on the
 * calling thread. The tee takes no lock of its own around these sends, but a slow branch delays
 * the ones after it.
 */
#include "platform/dshow/tee/TeeInputPin.h"

#include "platform/dshow/tee/InfTee.h"
#include "platform/dshow/tee/TeeOutputPin.h"

namespace {

// Sends to every output; one branch refusing (a stopped preview, say) must
// not starve the others, so only a refusal by all of them is reported.
template <class Send>
HRESULT SendToAll(const std::vector<CTeeOutputPin*>& outputs, Send send)
{
    HRESULT failure = S_OK;
    // With no outputs connected, the call counts as delivered, so upstream keeps running.
    bool delivered = outputs.empty();
    for (CTeeOutputPin* pin : outputs) {
        const HRESULT hr = send(pin);
        // S_FALSE counts as a refusal too. Results of E_FAIL and S_OK give S_OK; E_FAIL and then
        // S_FALSE give S_FALSE, the last refusal.
        if (hr == S_OK)
            delivered = true;
        else
            failure = hr;
    }
    return delivered ? S_OK : failure;
}

}  // namespace

CTeeInputPin::CTeeInputPin(CInfTee* tee, CCritSec* lock, HRESULT* result)
    : CBaseInputPin(TEXT("Tee input"), tee, lock, result, L"Input"), m_pTee(tee)
{}

HRESULT CTeeInputPin::CheckMediaType(const CMediaType* type)
{
    for (CTeeOutputPin* pin : m_pTee->ConnectedOutputs()) {
        // Samples are passed on unconverted, so a new input type must equal the type of each
        // connected output.
        if (!(pin->CurrentMediaType() == *type))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

STDMETHODIMP CTeeInputPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // A sample the base pin turns down reaches no branch.
    if (hr != S_OK)
        return hr;
    return SendToAll(m_pTee->ConnectedOutputs(),
                     [sample](CTeeOutputPin* pin) { return pin->Deliver(sample); });
}

STDMETHODIMP CTeeInputPin::EndOfStream()
{
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return SendToAll(m_pTee->ConnectedOutputs(),
                     [](CTeeOutputPin* pin) { return pin->DeliverEndOfStream(); });
}

STDMETHODIMP CTeeInputPin::BeginFlush()
{
    // The input enters its flush before the branches do, so it is already refusing samples when
    // they start to discard theirs.
    CBaseInputPin::BeginFlush();
    return SendToAll(m_pTee->ConnectedOutputs(), [](CTeeOutputPin* pin) { return pin->DeliverBeginFlush(); });
}

STDMETHODIMP CTeeInputPin::EndFlush()
{
    CBaseInputPin::EndFlush();
    return SendToAll(m_pTee->ConnectedOutputs(), [](CTeeOutputPin* pin) { return pin->DeliverEndFlush(); });
}

STDMETHODIMP CTeeInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // The input pin records the segment for itself before passing it on.
    CBasePin::NewSegment(start, stop, rate);
    return SendToAll(m_pTee->ConnectedOutputs(),
                     [=](CTeeOutputPin* pin) { return pin->DeliverNewSegment(start, stop, rate); });
}
