#pragma once
// How long a program's window takes to answer, asked over and over while
// something outside it is slow: the longest wait is the longest time its
// message loop was held.
#include <windows.h>

#include <algorithm>

namespace tamo::test {

struct WindowAnswers {
    ULONGLONG longestMs = 0;
    int asked = 0;
    bool answeredAll = true;
};

// Asks `window` (WM_NULL) while `keepAsking()` holds, each answer waited for
// up to `answerWaitMs`; stops at the first unanswered question.
template <typename KeepAsking>
WindowAnswers AskWhile(HWND window, KeepAsking keepAsking, UINT answerWaitMs)
{
    WindowAnswers figures;
    while (keepAsking()) {
        const ULONGLONG before = GetTickCount64();
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, answerWaitMs, &answer)) {
            figures.answeredAll = false;
            break;
        }
        figures.longestMs = std::max(figures.longestMs, GetTickCount64() - before);
        ++figures.asked;
        Sleep(10);
    }
    return figures;
}

}  // namespace tamo::test
