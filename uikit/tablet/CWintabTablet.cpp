/*
 * Connects to the Wintab driver and delivers pen packets by two routes. A driver message goes
 * through PacketWindow to OnPacket and on to the installed handler, while NextPacket pulls packets
 * in batches from the driver's queue. Both routes scale pressure through ScalePressure, which
 * shares one cached set of ranges for the last cursor seen. Construction must go window, library,
 * context, because the context is opened on the window's handle through the library's entry
 * points.
 */
#include "uikit/tablet/CWintabTablet.h"

#include <cstdio>
#include <vector>

#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "platform/ui/WindowImpl.h"

namespace wt = tamo::wintab;

namespace {

constexpr wchar_t kLibraryName[] = L"wintab32.dll";
// The driver's pressure button when the cursor names none.
constexpr uint8_t kNoPressureButton = 0xFF;

template <typename Fn>
bool Resolve(HMODULE library, const char* name, Fn& entry)
{
    entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
    return entry != nullptr;
}

}  // namespace

// The hidden top-level window that the driver posts its packet messages to.
class CWintabTablet::PacketWindow : public tamo::ui::WindowImpl {
public:
    explicit PacketWindow(CWintabTablet& tablet) : WindowImpl(tamo::ui::WindowClass(L"TamoWintabWnd"))
    {
        // The lambda keeps a reference to the tablet, so this window must not outlive it; the
        // destructor therefore destroys the window first.
        Messages().OnMessage(wt::WT_PACKET, [&tablet](tamo::ui::Message& message) {
            return tablet.OnPacket(message.wParam, message.lParam);
        });
    }
};

CWintabTablet& CWintabTablet::Instance()
{
    static CWintabTablet tablet(SystemLibraryFolder());
    return tablet;
}

std::wstring CWintabTablet::SystemLibraryFolder()
{
    std::vector<wchar_t> folder(MAX_PATH);
    for (;;) {
        // On success the length excludes the terminator and is below the buffer size. Otherwise it
        // is the size required, and the loop retries with a larger buffer.
        const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (length == 0)
            return {};
        if (length < folder.size())
            return std::wstring(folder.data(), length);
        folder.resize(length + 1);
    }
}

CWintabTablet::CWintabTablet(const std::wstring& libraryFolder)
    : m_window(std::make_unique<PacketWindow>(*this))
{
    if (!m_window->Create(nullptr, RECT{}, L"", 0))
        throw CApException(kErrSystemInternal, "Failed to create wintab window");
    LoadWintab(libraryFolder);
    if (m_library)
        OpenContext();
}

CWintabTablet::~CWintabTablet()
{
    // The context ends with its window and the library.
    m_window.reset();
    if (m_library)
        ::FreeLibrary(m_library);
    m_packetHandler = nullptr;
}

HWND CWintabTablet::Window() const
{
    return m_window->Handle();
}

void CWintabTablet::LoadWintab(const std::wstring& libraryFolder)
{
    if (m_library)
        return;
    // Only a full path: a bare name would also search the program's and the
    // current folder, where anyone may have left a library of that name.
    if (libraryFolder.empty())
        return;
    std::wstring path = libraryFolder;
    if (path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    path += kLibraryName;
    // With a full path, this flag makes the search for the driver's own dependencies start in the
    // driver's folder instead of the program's.
    HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library)
        return;
    EntryPoints api;
    // The chain stops at the first missing export, and one gap rejects the whole library. Members
    // are set only after full success, so a non-null m_library means that every entry in m_api can
    // be called.
    const bool complete =
        Resolve(library, "WTInfoA", api.info) && Resolve(library, "WTOverlap", api.overlap) &&
        Resolve(library, "WTPacket", api.packet) && Resolve(library, "WTPacketsGet", api.packetsGet) &&
        Resolve(library, "WTGetA", api.get) && Resolve(library, "WTQueueSizeSet", api.queueSizeSet) &&
        Resolve(library, "WTOpenA", api.open) && Resolve(library, "WTClose", api.close);
    if (!complete) {
        ::FreeLibrary(library);
        return;
    }
    m_library = library;
    m_api = api;
}

void CWintabTablet::OpenContext()
{
    if (!m_window->IsWindow())
        throw CApException(kErrSystemInternal, "Failed to initialize Wintab due to no available window");
    wt::LOGCONTEXTA context = {};
    // The driver's default system context fills the structure, and the lines below override only
    // what this class needs. Returning here leaves m_context null, which makes NextPacket and
    // OnPacket do nothing.
    if (m_api.info(wt::WTI_DEFSYSCTX, 0, &context) == 0)
        return;  // no tablet behind the driver
    std::snprintf(context.lcName, sizeof context.lcName, "SysPress Digitizing %llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(::GetModuleHandleW(nullptr))));
    // CXO_MESSAGES is what makes the driver post WT_PACKET to the window; without it only
    // NextPacket would see packets.
    context.lcOptions = wt::CXO_SYSTEM | wt::CXO_MESSAGES;
    context.lcPktData = wt::kPenPacketData;
    context.lcPktMode = 0;  // every field absolute
    context.lcMoveMask = wt::kPenPacketData;
    // Releases are reported for the same buttons as presses, so a handler that sees a button go
    // down also sees it come up.
    context.lcBtnUpMask = context.lcBtnDnMask;
    // Screen pixels, origin at the top left, y growing downward.
    context.lcOutOrgX = 0;
    context.lcOutOrgY = 0;
    context.lcOutExtX = ::GetSystemMetrics(SM_CXSCREEN);
    context.lcOutExtY = -::GetSystemMetrics(SM_CYSCREEN);
    m_context = m_api.open(m_window->Handle(), &context, TRUE);
    if (m_context)
        m_api.queueSizeSet(m_context, kPacketBufferSize);
}

bool CWintabTablet::NextPacket(int32_t& x, int32_t& y, int32_t& pressure)
{
    if (!m_library || !m_context)
        return false;
    // Runs until a packet with a button turns up or the driver has nothing more, since a whole
    // batch may be hovering. With button masks 0, 1, 0 fetched, the first call skips one packet
    // and returns the second; the next call skips the third and fetches again. The outputs stay
    // untouched when the answer is false.
    for (;;) {
        if (m_packetsWaiting <= 0) {
            const int fetched = m_api.packetsGet(m_context, kPacketBufferSize, m_packets);
            // A driver answering more than it was asked for is not believed.
            if (fetched <= 0 || fetched > kPacketBufferSize) {
                m_packetsWaiting = 0;
                return false;
            }
            m_packetsWaiting = fetched;
            m_nextPacket = 0;
        }
        while (m_packetsWaiting > 0) {
            const wt::PenPacket& packet = m_packets[m_nextPacket++];
            --m_packetsWaiting;
            if (packet.buttons == 0)
                continue;
            x = packet.x;
            y = packet.y;
            pressure = ScalePressure(packet);
            return true;
        }
    }
}

void CWintabTablet::SetPacketHandler(PacketHandler handler)
{
    m_packetHandler = std::move(handler);
}

int32_t CWintabTablet::ScalePressure(const wt::PenPacket& packet)
{
    if (!m_library)
        return 0;
    // m_lastCursor is 64 bits wide, so its initial -1 cannot equal any 32-bit cursor number.
    // Caching spares the driver several queries per packet.
    if (packet.cursor != m_lastCursor) {
        InitPressureRanges(packet.cursor);
        m_lastCursor = packet.cursor;
    }
    return ScaleTabletPacketPressure(packet.normalPressure, packet.buttons, m_ranges);
}

void CWintabTablet::InitPressureRanges(uint32_t cursor)
{
    TabletPressureRanges ranges;
    const UINT cursorCategory = wt::WTI_CURSORS + cursor;

    uint8_t pressureButton = kNoPressureButton;
    m_api.info(cursorCategory, wt::CSR_NPBUTTON, &pressureButton);
    uint8_t buttonMap[wt::kButtonMapBytes] = {};
    const UINT mapBytes = m_api.info(cursorCategory, wt::CSR_BUTTONMAP, buttonMap);
    // Translates the physical button number into the logical one that packet masks use: button 1
    // with a map entry of 3 becomes 3, so bit 3 is tested later. A number beyond the map is kept
    // as it is.
    if (pressureButton < mapBytes && pressureButton < wt::kButtonMapBytes)
        pressureButton = buttonMap[pressureButton];
    ranges.pressureButton = pressureButton;

    // If no context is open, the zeroed structure selects device 0.
    wt::LOGCONTEXTA context = {};
    if (m_context)
        m_api.get(m_context, &context);
    wt::AXIS pressureAxis = {};
    m_api.info(wt::WTI_DEVICES + context.lcDevice, wt::DVC_NPRESSURE, &pressureAxis);
    ranges.unpressed.origin = pressureAxis.axMin;
    // Widened before subtracting, so that a very wide axis cannot overflow.
    ranges.unpressed.extent = int64_t{pressureAxis.axMax} - pressureAxis.axMin;

    UINT marks[2] = {0, 0};  // release mark, press mark
    m_api.info(cursorCategory, wt::CSR_NPBTNMARKS, marks);
    // While the pressure button is held, scaling starts at the press mark. For an axis of 0 to
    // 1023 and a press mark of 100, a raw 100 scales to 0 with the button held but to 25 without
    // it.
    ranges.pressed.origin = marks[1];
    ranges.pressed.extent = int64_t{pressureAxis.axMax} - marks[1];
    m_ranges = ranges;
}

LRESULT CWintabTablet::OnPacket(WPARAM serial, LPARAM context)
{
    // Only our own context's packets: the window takes messages from anyone.
    if (!m_library || !m_context || reinterpret_cast<wt::HCTX>(context) != m_context)
        return 0;
    wt::PenPacket packet = {};
    // A packet that already left the queue (fetched by NextPacket) is gone:
    // nothing is passed on for it.
    if (!m_api.packet(m_context, static_cast<UINT>(serial), &packet))
        return 0;
    const int32_t pressure = ScalePressure(packet);
    if (m_packetHandler) {
        // Each coordinate is cut to 16 bits: x 300 and y 200 pack to 0x00C8012C. A negative
        // coordinate arrives as its low 16 bits, so the receiver has to sign-extend it.
        const uint32_t position =
            (static_cast<uint32_t>(packet.x) & 0xFFFF) | ((static_cast<uint32_t>(packet.y) & 0xFFFF) << 16);
        const uint32_t state = (static_cast<uint32_t>(pressure) & 0xFFFF) | ((packet.buttons & 0xFFFF) << 16);
        // A copy: the handler may replace itself.
        const PacketHandler handler = m_packetHandler;
        handler(position, state);
    }
    return 0;
}
