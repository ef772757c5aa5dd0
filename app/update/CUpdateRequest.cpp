#include "app/update/CUpdateRequest.h"

#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

namespace tamo::update {

namespace {

constexpr DWORD kCanonicalChars = 1024;
constexpr DWORD kOpenFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;

}  // namespace

CUpdateRequest::~CUpdateRequest()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_request)
        InternetCloseHandle(m_request);
}

bool CUpdateRequest::Open(std::string& address)
{
    char canonical[kCanonicalChars];
    DWORD chars = kCanonicalChars;
    if (!InternetCanonicalizeUrlA(address.c_str(), canonical, &chars, ICU_BROWSER_MODE))
        return false;
    address = canonical;
    HINTERNET session = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_brokenOff || m_request)
            return false;
        session = m_session;
    }
    HINTERNET request = InternetOpenUrlA(session, address.c_str(), nullptr, 0, kOpenFlags, 0);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Broken off meanwhile: the request went with its session.
        if (!request || m_brokenOff)
            return false;
        m_request = request;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
        (status < 200 || status >= 300))
        return false;
    return true;
}

bool CUpdateRequest::RunOrGiveUp(std::function<void()> work, const std::function<bool()>& giveUp)
{
    // Shared with the thread, which may outlive a caller that gave up on it.
    struct Run {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;  // under `lock`
    };
    auto run = std::make_shared<Run>();
    std::thread thread;
    try {
        thread = std::thread([run, work = std::move(work)] {
            work();
            {
                std::lock_guard<std::mutex> hold(run->lock);
                run->done = true;
            }
            run->ended.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock<std::mutex> hold(run->lock);
    while (!run->done) {
        if (giveUp()) {
            hold.unlock();
            thread.detach();
            return false;
        }
        run->ended.wait_for(hold, std::chrono::milliseconds(kGiveUpPollMs));
    }
    hold.unlock();
    thread.join();
    return true;
}

bool CUpdateRequest::OpenOrGiveUp(const std::shared_ptr<CUpdateRequest>& request, std::string& address,
                                  const std::function<bool()>& giveUp)
{
    // What the open leaves, final once it has ended.
    struct Opened {
        bool opened = false;
        std::string address;
    };
    auto result = std::make_shared<Opened>(Opened{false, address});
    if (!RunOrGiveUp([request, result] { result->opened = request->Open(result->address); }, giveUp))
        return false;
    address = result->address;
    return result->opened;
}

DWORD CUpdateRequest::ContentLengthBytes() const
{
    HINTERNET request = Request();
    DWORD lengthBytes = 0;
    DWORD size = sizeof lengthBytes;
    if (!request || !HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &lengthBytes,
                                    &size, nullptr))
        return 0;
    return lengthBytes;
}

bool CUpdateRequest::Read(void* buffer, DWORD sizeBytes, DWORD& readBytes)
{
    readBytes = 0;
    HINTERNET request = Request();
    // A read waits to fill its buffer; this waits only for the next bytes
    // the server sends, so the caller sees a cancel between them also where
    // closing the handles does not end a waiting call.
    DWORD availableBytes = 0;
    if (!request || !InternetQueryDataAvailable(request, &availableBytes, 0, 0))
        return false;
    if (availableBytes == 0)
        return Request() != nullptr;  // the end of the answer
    if (!InternetReadFile(request, buffer, availableBytes < sizeBytes ? availableBytes : sizeBytes,
                          &readBytes)) {
        readBytes = 0;
        return false;
    }
    // Bytes that came in as the read was broken off do not count.
    if (!Request()) {
        readBytes = 0;
        return false;
    }
    return true;
}

void CUpdateRequest::BreakOff()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_brokenOff)
        return;
    m_brokenOff = true;
    if (m_request)
        InternetCloseHandle(m_request);
    if (m_session)
        InternetCloseHandle(m_session);
    m_request = nullptr;
    m_session = nullptr;
}

HINTERNET CUpdateRequest::Request() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_brokenOff ? nullptr : m_request;
}

}  // namespace tamo::update
