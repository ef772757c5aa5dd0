#pragma once
// IBasicVideo over a video renderer: the connected type's size and frame
// time, the source and destination rectangles (kept by the derived class,
// usually in its CDrawImage), and a copy of the current image. Every call
// fails with VFW_E_NOT_CONNECTED while the renderer's pin is unconnected.
// The IUnknown comes from the object that derives from this one.
#include "platform/dshow/BasePin.h"
#include "platform/dshow/video/Dib.h"

class CBaseFilter;

class CBaseControlVideo : public IBasicVideo {
public:
    CBaseControlVideo(CBaseFilter* filter, CCritSec* interfaceLock);
    virtual ~CBaseControlVideo() = default;
    CBaseControlVideo(const CBaseControlVideo&) = delete;
    CBaseControlVideo& operator=(const CBaseControlVideo&) = delete;

    void SetControlVideoPin(CBasePin* pin) { m_pPin = pin; }
    // Tells the graph that the native video size changed.
    HRESULT OnVideoSizeChange();

    // Copies `sample`'s image within `source` as a packed DIB (header then
    // pixels) into `image`; with no buffer, answers the size it needs.
    HRESULT CopyImage(IMediaSample* sample, const VIDEOINFOHEADER* format, long* bufferSizeBytes, BYTE* image,
                      const RECT* source);

    // IDispatch: no type library; scripts use the vtable.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP get_AvgTimePerFrame(REFTIME* seconds) override;
    STDMETHODIMP get_BitRate(long* bitsPerSecond) override;
    STDMETHODIMP get_BitErrorRate(long* errorsPerSecond) override;
    STDMETHODIMP get_VideoWidth(long* width) override;
    STDMETHODIMP get_VideoHeight(long* height) override;
    STDMETHODIMP put_SourceLeft(long left) override;
    STDMETHODIMP get_SourceLeft(long* left) override;
    STDMETHODIMP put_SourceWidth(long width) override;
    STDMETHODIMP get_SourceWidth(long* width) override;
    STDMETHODIMP put_SourceTop(long top) override;
    STDMETHODIMP get_SourceTop(long* top) override;
    STDMETHODIMP put_SourceHeight(long height) override;
    STDMETHODIMP get_SourceHeight(long* height) override;
    STDMETHODIMP put_DestinationLeft(long left) override;
    STDMETHODIMP get_DestinationLeft(long* left) override;
    STDMETHODIMP put_DestinationWidth(long width) override;
    STDMETHODIMP get_DestinationWidth(long* width) override;
    STDMETHODIMP put_DestinationTop(long top) override;
    STDMETHODIMP get_DestinationTop(long* top) override;
    STDMETHODIMP put_DestinationHeight(long height) override;
    STDMETHODIMP get_DestinationHeight(long* height) override;
    STDMETHODIMP SetSourcePosition(long left, long top, long width, long height) override;
    STDMETHODIMP GetSourcePosition(long* left, long* top, long* width, long* height) override;
    STDMETHODIMP SetDefaultSourcePosition() override;
    STDMETHODIMP SetDestinationPosition(long left, long top, long width, long height) override;
    STDMETHODIMP GetDestinationPosition(long* left, long* top, long* width, long* height) override;
    STDMETHODIMP SetDefaultDestinationPosition() override;
    STDMETHODIMP GetVideoSize(long* width, long* height) override;
    STDMETHODIMP GetVideoPaletteEntries(long start, long count, long* returned, long* palette) override;
    STDMETHODIMP GetCurrentImage(long* bufferSizeBytes, long* image) override;
    STDMETHODIMP IsUsingDefaultSource() override;
    STDMETHODIMP IsUsingDefaultDestination() override;

protected:
    // What the derived renderer provides.
    virtual HRESULT IsDefaultTargetRect() = 0;
    virtual HRESULT SetDefaultTargetRect() = 0;
    virtual HRESULT SetTargetRect(RECT* target) = 0;
    virtual HRESULT GetTargetRect(RECT* target) = 0;
    virtual HRESULT IsDefaultSourceRect() = 0;
    virtual HRESULT SetDefaultSourceRect() = 0;
    virtual HRESULT SetSourceRect(RECT* source) = 0;
    virtual HRESULT GetSourceRect(RECT* source) = 0;
    virtual HRESULT GetStaticImage(long* bufferSizeBytes, long* image) = 0;
    virtual VIDEOINFOHEADER* GetVideoFormat() = 0;

    HRESULT CheckConnected() const;
    // A source rectangle lies within the video; a target one is not empty.
    HRESULT CheckSourceRect(const RECT* source);
    HRESULT CheckTargetRect(const RECT* target);
    // One of left, top, width, height (0-3) of a rectangle set to `value`.
    HRESULT ChangeSource(int field, long value);
    HRESULT ChangeTarget(int field, long value);
    HRESULT GetField(bool source, int field, long* value);

    CBaseFilter* m_pFilter;
    CCritSec* m_pInterfaceLock;
    CBasePin* m_pPin = nullptr;
};
