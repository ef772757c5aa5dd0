#pragma once
// The Wintab pen-tablet interface, as far as this program uses it: the
// structures a driver fills in or reads, the information categories and
// indexes we ask for, and the types of the entry points resolved from
// "wintab32.dll" at run time. The layouts are the driver's binary interface
// and must not change; the asserts below hold them on both targets.
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tamo::wintab {

// A context handle, opaque to the program.
DECLARE_HANDLE(HCTX);

using WTPKT = DWORD;  // a mask of packet fields
using FIX32 = DWORD;  // 16.16 fixed point

constexpr size_t kContextNameLength = 40;

struct LOGCONTEXTA {
    char lcName[kContextNameLength];
    UINT lcOptions;
    UINT lcStatus;
    UINT lcLocks;
    UINT lcMsgBase;
    UINT lcDevice;
    UINT lcPktRate;
    WTPKT lcPktData;
    WTPKT lcPktMode;
    WTPKT lcMoveMask;
    DWORD lcBtnDnMask;
    DWORD lcBtnUpMask;
    LONG lcInOrgX, lcInOrgY, lcInOrgZ;
    LONG lcInExtX, lcInExtY, lcInExtZ;
    LONG lcOutOrgX, lcOutOrgY, lcOutOrgZ;
    LONG lcOutExtX, lcOutExtY, lcOutExtZ;
    FIX32 lcSensX, lcSensY, lcSensZ;
    BOOL lcSysMode;
    int lcSysOrgX, lcSysOrgY;
    int lcSysExtX, lcSysExtY;
    FIX32 lcSysSensX, lcSysSensY;
};
static_assert(sizeof(LOGCONTEXTA) == 172);
static_assert(offsetof(LOGCONTEXTA, lcPktData) == 64);
static_assert(offsetof(LOGCONTEXTA, lcOutOrgX) == 108);
static_assert(offsetof(LOGCONTEXTA, lcSysSensY) == 168);

// One axis of the device: its range, unit and resolution.
struct AXIS {
    LONG axMin;
    LONG axMax;
    UINT axUnits;
    FIX32 axResolution;
};
static_assert(sizeof(AXIS) == 16);

// Packet fields (WTPKT bits).
constexpr WTPKT PK_CURSOR = 0x0020;
constexpr WTPKT PK_BUTTONS = 0x0040;
constexpr WTPKT PK_X = 0x0080;
constexpr WTPKT PK_Y = 0x0100;
constexpr WTPKT PK_NORMAL_PRESSURE = 0x0400;

// The packet of a context opened with exactly these fields, all absolute:
// the driver writes them in this order, 32 bits each.
constexpr WTPKT kPenPacketData = PK_CURSOR | PK_BUTTONS | PK_X | PK_Y | PK_NORMAL_PRESSURE;
static_assert(kPenPacketData == 0x5E0);

struct PenPacket {
    UINT cursor;
    DWORD buttons;
    LONG x;
    LONG y;
    UINT normalPressure;
};
static_assert(sizeof(PenPacket) == 20);

// Context options.
constexpr UINT CXO_SYSTEM = 0x0001;
constexpr UINT CXO_MESSAGES = 0x0004;

// The packet message at the default message base: wParam = packet serial
// number, lParam = context handle.
constexpr UINT WT_DEFBASE = 0x7FF0;
constexpr UINT WT_PACKET = WT_DEFBASE + 0;

// Information categories of WTInfoA; a device or cursor number is added to
// its category.
constexpr UINT WTI_DEFSYSCTX = 4;
constexpr UINT WTI_DEVICES = 100;
constexpr UINT WTI_CURSORS = 200;

// Indexes within the cursor category.
constexpr UINT CSR_BUTTONMAP = 7;    // BYTE[32]: physical to logical button
constexpr UINT CSR_NPBUTTON = 9;     // BYTE: the button the pressure channel presses
constexpr UINT CSR_NPBTNMARKS = 10;  // UINT[2]: release mark, press mark
constexpr size_t kButtonMapBytes = 32;

// Index within the device category.
constexpr UINT DVC_NPRESSURE = 15;  // AXIS of normal pressure

// The entry points, resolved by name.
using WTInfoAFn = UINT(WINAPI*)(UINT category, UINT index, LPVOID output);
using WTOpenAFn = HCTX(WINAPI*)(HWND window, LOGCONTEXTA* context, BOOL enable);
using WTCloseFn = BOOL(WINAPI*)(HCTX context);
using WTPacketsGetFn = int(WINAPI*)(HCTX context, int maxPackets, LPVOID packets);
using WTPacketFn = BOOL(WINAPI*)(HCTX context, UINT serial, LPVOID packet);
using WTGetAFn = BOOL(WINAPI*)(HCTX context, LOGCONTEXTA* output);
using WTOverlapFn = BOOL(WINAPI*)(HCTX context, BOOL toTop);
using WTQueueSizeSetFn = BOOL(WINAPI*)(HCTX context, int packetCount);

}  // namespace tamo::wintab
