#pragma once
// The pen tablet, read through the Wintab driver library. One object serves
// the whole program (Instance); the canvases reach it only through the free
// functions of TabletInput.h. It owns a hidden window that receives the
// driver's packet messages, the loaded library, one context and a buffer of
// packets taken from the driver's queue.
//
// The driver library is loaded from the system folder only: a library of the
// same name planted in the program's or the current folder never runs.
// Without a tablet driver everything stays quiet: no packet messages arrive,
// NextPacket answers false and ScalePressure gives 0.
//
// User-interface thread only: packet messages arrive through that thread's
// message loop and the canvases ask for packets from their mouse handlers.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "uikit/tablet/TabletPressure.h"
#include "platform/tablet/Wintab.h"

class CWintabTablet {
public:
    // position: x in the low 16 bits, y in the high 16 bits; state: scaled
    // pressure in the low 16 bits, the low 16 bits of the button mask above.
    using PacketHandler = std::function<void(uint32_t position, uint32_t state)>;

    // The packets fetched from the driver's queue at a time, and the queue
    // size asked of the driver.
    static constexpr int kPacketBufferSize = 32;

    // The program's object, built on first use from the system folder's
    // driver. Throws CApException 26000 when its window cannot be made; the
    // next use tries again.
    static CWintabTablet& Instance();

    // A tablet on the driver library "wintab32.dll" in `libraryFolder` (the
    // system folder for the program's object). Throws CApException 26000 when
    // the hidden window cannot be made.
    explicit CWintabTablet(const std::wstring& libraryFolder);
    ~CWintabTablet();
    CWintabTablet(const CWintabTablet&) = delete;
    CWintabTablet& operator=(const CWintabTablet&) = delete;

    // The system folder's "wintab32.dll": the only copy the program loads.
    static std::wstring SystemLibraryFolder();

    // The next buffered packet with a pen button down, consuming it and every
    // packet without a button before it. False when none is left.
    bool NextPacket(int32_t& x, int32_t& y, int32_t& pressure);

    // Replaces the handler that every packet message is passed to; an empty
    // one removes it.
    void SetPacketHandler(PacketHandler handler);

    // 0..255 for a packet of this tablet (0 without a driver). A packet of a
    // cursor other than the last one seen first reads that cursor's ranges.
    int32_t ScalePressure(const tamo::wintab::PenPacket& packet);

    bool HasLibrary() const { return m_library != nullptr; }
    bool HasContext() const { return m_context != nullptr; }
    HWND Window() const;

private:
    class PacketWindow;

    struct EntryPoints {
        tamo::wintab::WTInfoAFn info = nullptr;
        tamo::wintab::WTOverlapFn overlap = nullptr;
        tamo::wintab::WTPacketFn packet = nullptr;
        tamo::wintab::WTPacketsGetFn packetsGet = nullptr;
        tamo::wintab::WTGetAFn get = nullptr;
        tamo::wintab::WTQueueSizeSetFn queueSizeSet = nullptr;
        tamo::wintab::WTOpenAFn open = nullptr;
        tamo::wintab::WTCloseFn close = nullptr;
    };

    void LoadWintab(const std::wstring& libraryFolder);
    void OpenContext();
    void InitPressureRanges(uint32_t cursor);
    LRESULT OnPacket(WPARAM serial, LPARAM context);

    std::unique_ptr<PacketWindow> m_window;
    HMODULE m_library = nullptr;
    EntryPoints m_api;
    tamo::wintab::HCTX m_context = nullptr;

    tamo::wintab::PenPacket m_packets[kPacketBufferSize] = {};
    int m_packetsWaiting = 0;
    int m_nextPacket = 0;

    // Re-read whenever the pen's cursor changes; -1 so that the first packet
    // reads them.
    int64_t m_lastCursor = -1;
    TabletPressureRanges m_ranges;

    PacketHandler m_packetHandler;
};
