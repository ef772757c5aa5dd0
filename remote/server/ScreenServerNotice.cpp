/*
 * Shares a small named memory block through which a server process announces its port and picks up
 * challenges from client processes. The server calls Publish, which refuses a name already in use;
 * a client calls Find, which accepts a block only after checking its owner and its magic number.
 * The client then puts a challenge into a slot with Leave, and the server collects it by client
 * port with Take. There is no lock: each slot's clientPort is also its state, changed by
 * interlocked operations, and kSlotBusy reserves the slot for one side while it copies.
 */
#include "remote/server/ScreenServerNotice.h"

#include <aclapi.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/security/PrivateAccess.h"

namespace morvu {

namespace {

constexpr std::uint32_t kNoticeMagic = 0x4e464454;  // "TDFN"
constexpr LONG kSlotFree = 0;
constexpr LONG kSlotBusy = -1;  // being written or read
constexpr int kMaxPort = 65535;

// A SID of this process's token: its user, or the owner it gives what it makes.
std::vector<BYTE> TokenSid(TOKEN_INFORMATION_CLASS kind)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // This call only asks for the size needed; the next one fills the buffer.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<BYTE> information(size);
    const bool read = size > 0 && GetTokenInformation(token, kind, information.data(), size, &size);
    CloseHandle(token);
    if (!read)
        return {};
    const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(information.data())->Owner;
    if (!IsValidSid(sid))
        return {};
    const auto* bytes = static_cast<const BYTE*>(sid);
    // The SID lies inside `information`, which is freed on return, so its bytes are copied out.
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// The object was made by our own user: a block that someone else put
// under the name first would hand them the challenges.
bool OwnedByUs(HANDLE object)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    if (owner && IsValidSid(owner)) {
        for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
            std::vector<BYTE> sid = TokenSid(kind);
            ours = ours || (!sid.empty() && EqualSid(owner, sid.data()));
        }
    }
    // `owner` points into the descriptor, so it is freed only after the comparisons.
    LocalFree(descriptor);
    return ours;
}

}  // namespace

struct ScreenServerNotice::Block {
    std::uint32_t magic;
    volatile LONG port;
    struct Slot {
        volatile LONG clientPort;  // kSlotFree, kSlotBusy or the port it is left for
        std::uint8_t challenge[kVncChallengeBytes];
    } slots[kChallengeSlots];
};

ScreenServerNotice::~ScreenServerNotice()
{
    Reset();
}

ScreenServerNotice::ScreenServerNotice(ScreenServerNotice&& other) noexcept
    : m_mapping(std::exchange(other.m_mapping, nullptr)), m_view(std::exchange(other.m_view, nullptr))
{}

ScreenServerNotice& ScreenServerNotice::operator=(ScreenServerNotice&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_view = std::exchange(other.m_view, nullptr);
    }
    return *this;
}

void ScreenServerNotice::Reset()
{
    if (m_view)
        UnmapViewOfFile(m_view);
    if (m_mapping)
        CloseHandle(m_mapping);
    m_view = nullptr;
    m_mapping = nullptr;
}

ScreenServerNotice ScreenServerNotice::Publish(int port, const char* name)
{
    if (port <= 0 || port > kMaxPort)
        return {};
    tamo::security::PrivateAccess access;
    if (!access.Valid())
        return {};
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, access.Attributes(), PAGE_READWRITE, 0, sizeof(Block), name);
    if (!mapping)
        return {};
    // For an existing name the call still returns a handle, to the other block; only the last
    // error tells, so it is read before any other call.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mapping);
        return {};
    }
    auto* view =
        static_cast<Block*>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(Block)));
    if (!view) {
        CloseHandle(mapping);
        return {};
    }
    // New pages are zero, so the slots start as kSlotFree and Port() gives 0 until the exchange
    // below.
    view->magic = kNoticeMagic;
    InterlockedExchange(&view->port, port);
    return ScreenServerNotice(mapping, view);
}

ScreenServerNotice ScreenServerNotice::Find(const char* name)
{
    // READ_CONTROL lets OwnedByUs read the owner; without it that check would fail.
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE | READ_CONTROL, FALSE, name);
    if (!mapping)
        return {};
    if (!OwnedByUs(mapping)) {
        CloseHandle(mapping);
        return {};
    }
    auto* view =
        static_cast<Block*>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(Block)));
    if (!view) {
        CloseHandle(mapping);
        return {};
    }
    // From here `notice` owns the mapping and the view, so the early return below releases both.
    ScreenServerNotice notice(mapping, view);
    if (view->magic != kNoticeMagic)
        return {};
    return notice;
}

int ScreenServerNotice::Port() const
{
    if (!m_view)
        return 0;
    // Read once, so that the value checked is the value returned even if another process changes
    // it in between.
    const LONG port = m_view->port;
    return port > 0 && port <= kMaxPort ? static_cast<int>(port) : 0;
}

bool ScreenServerNotice::Leave(int clientPort, const std::uint8_t (&challenge)[kVncChallengeBytes])
{
    if (!m_view || clientPort <= 0 || clientPort > kMaxPort)
        return false;
    // Otherwise two slots could carry this port, and Take would return whichever comes first,
    // perhaps the older.
    Withdraw(clientPort);
    for (auto& slot : m_view->slots) {
        // Claims a free slot: for port 50000 its clientPort goes 0, -1, 50000, and in Take back
        // through -1 to 0.
        if (InterlockedCompareExchange(&slot.clientPort, kSlotBusy, kSlotFree) != kSlotFree)
            continue;
        std::memcpy(slot.challenge, challenge, sizeof slot.challenge);
        // The exchange is a full barrier: the challenge is there before the port.
        InterlockedExchange(&slot.clientPort, clientPort);
        return true;
    }
    return false;
}

void ScreenServerNotice::Withdraw(int clientPort)
{
    // Without this check -1 would match a busy slot and free it in the middle of a copy.
    if (!m_view || clientPort <= 0)
        return;
    for (auto& slot : m_view->slots)
        InterlockedCompareExchange(&slot.clientPort, kSlotFree, clientPort);
}

bool ScreenServerNotice::Take(int clientPort, std::uint8_t (&challenge)[kVncChallengeBytes])
{
    if (!m_view || clientPort <= 0)
        return false;
    for (auto& slot : m_view->slots) {
        if (InterlockedCompareExchange(&slot.clientPort, kSlotBusy, clientPort) != clientPort)
            continue;
        std::memcpy(challenge, slot.challenge, sizeof challenge);
        // Wiped before the slot is freed, since another Leave may claim it right after.
        SecureZeroMemory(slot.challenge, sizeof slot.challenge);
        InterlockedExchange(&slot.clientPort, kSlotFree);
        return true;
    }
    return false;
}

}  // namespace morvu
