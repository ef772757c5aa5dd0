#pragma once
// A media type that owns its format block, and the helpers for media types
// that a pin hands out (record and format in task memory).
#include "platform/dshow/DShowApi.h"

// Format blocks larger than this are refused: no media type of ours or of a
// sane peer comes near it, and a bogus length must not drive an allocation.
constexpr ULONG kMaxFormatBytes = 1 << 20;

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& type, HRESULT* result = nullptr);
    CMediaType(const CMediaType& other);
    ~CMediaType();

    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& other);
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    HRESULT Set(const CMediaType& other);
    HRESULT Set(const AM_MEDIA_TYPE& other);
    BOOL IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
    void SetSampleSize(ULONG sizeBytes);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block with a copy of `format`; false when too big.
    BOOL SetFormat(const BYTE* format, ULONG lengthBytes);
    // Makes the format block `lengthBytes` long, keeping what fits; null on failure.
    BYTE* ReallocFormatBuffer(ULONG lengthBytes);
    BYTE* AllocFormatBuffer(ULONG lengthBytes);
    void ResetFormatBuffer();
    void InitMediaType();

    // Partial types (GUID_NULL fields) match anything in those fields.
    BOOL MatchesPartial(const CMediaType* partial) const;
    BOOL IsPartiallySpecified() const;
};

void WINAPI FreeMediaType(AM_MEDIA_TYPE& type);
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* type);
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* source);
