#include "app/update/CBackgroundUpdateCheck.h"

#include <system_error>
#include <utility>

using tamo::ui::Message;

CBackgroundUpdateCheck::CBackgroundUpdateCheck(std::string seenFile)
    : WindowImpl({L"TamoUpdateCheck", 0}), m_agent(std::move(seenFile))
{
    // Any process may post the message: only the worker's end counts, once.
    Messages().OnMessage(kMsgChecked, [this](Message&) {
        OnChecked();
        return 0;
    });
}

CBackgroundUpdateCheck::~CBackgroundUpdateCheck()
{
    m_agent.StopCheck();
    if (m_worker.joinable())
        m_worker.join();
}

bool CBackgroundUpdateCheck::Start(const std::string& address, HWND owner, Ended ended)
{
    if (m_worker.joinable() || !Create(HWND_MESSAGE, RECT{}, L"", 0))
        return false;
    m_owner = owner;
    m_ended = std::move(ended);
    const HWND target = m_hwnd;
    try {
        m_worker = std::thread([this, address, target] {
            int result = CAutoUpdateAgent::kUpdateTextFailed;
            try {
                result = m_agent.CheckOffer(address);
            } catch (...) {
            }
            m_checkResult.store(result);
            m_checked.store(true);
            // The window outlives the worker: the destructor joins it first.
            ::PostMessageW(target, kMsgChecked, 0, 0);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CBackgroundUpdateCheck::OnChecked()
{
    if (!m_checked.load() || m_reported)
        return;
    m_reported = true;
    // The worker has nothing left to do with the agent.
    if (m_worker.joinable())
        m_worker.join();
    int result = m_checkResult.load();
    if (result == CAutoUpdateAgent::kOfferFound)
        result = m_agent.OfferAndInstall(m_owner);
    if (m_ended)
        m_ended(result);
}
