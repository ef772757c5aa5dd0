/*
 * Manages media type records that own two things: a format block in COM task memory and a counted
 * reference in pUnk. Copies go through CopyMediaType, which duplicates the block and adds the
 * reference, and FreeMediaType undoes both. The class builds on these two for construction,
 * assignment and destruction. The format buffer methods keep pbFormat and cbFormat in step, so
 * that a null pointer goes with a zero length.
 */
#include "platform/dshow/MediaType.h"

#include <cstring>

CMediaType::CMediaType()
{
    InitMediaType();
}

CMediaType::CMediaType(const GUID* majorType)
{
    InitMediaType();
    majortype = *majorType;
}

// `result` is written only on failure, so the caller must set it to a success code beforehand.
// After a failed copy the object owns nothing, and its destructor still works.
CMediaType::CMediaType(const AM_MEDIA_TYPE& type, HRESULT* result)
{
    InitMediaType();
    const HRESULT hr = CopyMediaType(this, &type);
    if (result && FAILED(hr))
        *result = hr;
}

CMediaType::CMediaType(const CMediaType& other) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type)
{
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other)
{
    Set(other);
    return *this;
}

bool CMediaType::operator==(const CMediaType& other) const
{
    // Sample size, the fixed-size and compression flags, and pUnk take no part in equality. The
    // zero-length test keeps memcmp away from null format pointers.
    return IsEqualGUID(majortype, other.majortype) && IsEqualGUID(subtype, other.subtype) &&
           IsEqualGUID(formattype, other.formattype) && cbFormat == other.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& other)
{
    return Set(static_cast<const AM_MEDIA_TYPE&>(other));
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& other)
{
    // Without this test, assigning an object to itself would free the format block before copying
    // it.
    if (&other == this)
        return S_OK;
    // The old contents go first, so a failed copy does not bring them back: the object ends up
    // blank, as InitMediaType leaves it.
    FreeMediaType(*this);
    const HRESULT hr = CopyMediaType(this, &other);
    if (FAILED(hr))
        InitMediaType();
    return hr;
}

void CMediaType::SetSampleSize(ULONG sizeBytes)
{
    // Zero stands for variable-sized samples. lSampleSize keeps its old value then, but
    // GetSampleSize reports 0.
    if (sizeBytes == 0) {
        SetVariableSize();
        return;
    }
    bFixedSizeSamples = TRUE;
    lSampleSize = sizeBytes;
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG lengthBytes)
{
    if (lengthBytes && !format)
        return FALSE;
    // A null return is a failure only when bytes were asked for; length zero just empties the
    // block. `format` must not point into the current block, which may be freed here before the
    // copy.
    if (!AllocFormatBuffer(lengthBytes) && lengthBytes)
        return FALSE;
    if (lengthBytes)
        std::memcpy(pbFormat, format, lengthBytes);
    return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG lengthBytes)
{
    // A block of the same length is reused with its old contents; only a new block is zeroed. Any
    // other request drops the old block first, even one that is then refused.
    if (lengthBytes == cbFormat && pbFormat)
        return pbFormat;
    ResetFormatBuffer();
    if (lengthBytes == 0 || lengthBytes > kMaxFormatBytes)
        return nullptr;
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(lengthBytes));
    if (!pbFormat)
        return nullptr;
    std::memset(pbFormat, 0, lengthBytes);
    cbFormat = lengthBytes;
    return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG lengthBytes)
{
    if (lengthBytes == 0 || lengthBytes > kMaxFormatBytes)
        return nullptr;
    // The new block is obtained before the old one is released, so the old format survives a
    // failure. Growing from 40 to 64 bytes copies 40 and leaves 24 zero; shrinking to 16 keeps the
    // first 16.
    BYTE* grown = static_cast<BYTE*>(CoTaskMemAlloc(lengthBytes));
    if (!grown)
        return nullptr;
    std::memset(grown, 0, lengthBytes);
    if (pbFormat)
        std::memcpy(grown, pbFormat, cbFormat < lengthBytes ? cbFormat : lengthBytes);
    ResetFormatBuffer();
    pbFormat = grown;
    cbFormat = lengthBytes;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer()
{
    if (pbFormat)
        CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

// Overwrites the pointers without freeing them, so the record must own nothing at this point. Only
// the AM_MEDIA_TYPE part is cleared. The defaults describe fixed samples of one byte.
void CMediaType::InitMediaType()
{
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
    lSampleSize = 1;
    bFixedSizeSamples = TRUE;
}

BOOL CMediaType::MatchesPartial(const CMediaType* partial) const
{
    if (!IsEqualGUID(partial->majortype, GUID_NULL) && !IsEqualGUID(majortype, partial->majortype))
        return FALSE;
    if (!IsEqualGUID(partial->subtype, GUID_NULL) && !IsEqualGUID(subtype, partial->subtype))
        return FALSE;
    // A null format type in `partial` also skips the format block; otherwise both length and bytes
    // must agree.
    if (!IsEqualGUID(partial->formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, partial->formattype) || cbFormat != partial->cbFormat)
            return FALSE;
        if (cbFormat && std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const
{
    // A null subtype alone does not count as partial here, although MatchesPartial treats it as a
    // wildcard.
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

// Clears what it frees, so a second call does nothing. The GUIDs and the other fields stay, and
// the record itself is not freed.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat) {
        CoTaskMemFree(type.pbFormat);
        type.pbFormat = nullptr;
    }
    type.cbFormat = 0;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    *target = *source;
    // The structure copy has just duplicated the source's pointer. It is dropped before any
    // return, so that the target can never free the source's block.
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source->cbFormat && source->pbFormat) {
        if (source->cbFormat > kMaxFormatBytes) {
            // No reference has been taken yet, so the copied pointer must go, or a later
            // FreeMediaType would release one that is not ours.
            target->pUnk = nullptr;
            return E_INVALIDARG;
        }
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    if (target->pUnk)
        target->pUnk->AddRef();
    return S_OK;
}

// The caller owns the result and gives it back with DeleteMediaType, which frees the contents and
// the record.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* source)
{
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type)
        return nullptr;
    if (FAILED(CopyMediaType(type, source))) {
        // A failed copy leaves neither block nor reference behind, so freeing the record is
        // enough.
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}
