// The Win32 message calls, on top of the thread queues.
#include "gwes/focus.h"
#include "gwes/message_queue.h"
#include "windows.h"

namespace {

using ce::gwes::MessageFilter;
using ce::gwes::ThreadQueue;

// A filter naming a window that does not exist is an error; NULL and the thread-only filter are not.
bool valid_filter_window(HWND hwnd) {
    // A window_thread result of 0 is taken to mean that no such window exists.
    return !hwnd || hwnd == ce::gwes::thread_messages_only || ce::gwes::window_thread(hwnd) != 0;
}

// Maps an error code to the Win32 BOOL convention, setting the last error only on failure.
BOOL succeeded(DWORD error) {
    if (error == ERROR_SUCCESS) return TRUE;
    SetLastError(error);
    return FALSE;
}

}  // namespace

extern "C" {

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // GetMessageW's BOOL carries three results: -1 for a bad call, 0 for WM_QUIT and nonzero
        // otherwise.
        return -1;
    }
    if (!valid_filter_window(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    *lpMsg = ThreadQueue::current().get(MessageFilter{hWnd, wMsgFilterMin, wMsgFilterMax});
    // Every message GetMessageW returns has left the queue, so it is always reported to the focus
    // code; PeekMessageW reports one only with PM_REMOVE.
    ce::gwes::note_key_taken(lpMsg->message, lpMsg->wParam);
    return lpMsg->message != WM_QUIT;
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!valid_filter_window(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Without PM_REMOVE the message stays queued, and the next call sees it again.
    const auto msg = ThreadQueue::current().peek(MessageFilter{hWnd, wMsgFilterMin, wMsgFilterMax},
                                                 (wRemoveMsg & PM_REMOVE) != 0);
    if (!msg) return FALSE;
    *lpMsg = *msg;
    if (wRemoveMsg & PM_REMOVE) ce::gwes::note_key_taken(lpMsg->message, lpMsg->wParam);
    return TRUE;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return succeeded(ce::gwes::post_message(hWnd, Msg, wParam, lParam));
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return succeeded(ce::gwes::post_thread_message(idThread, Msg, wParam, lParam));
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    const auto outcome = ce::gwes::send_message(hWnd, Msg, wParam, lParam);
    // The last error is set only on failure; the result is returned either way.
    if (outcome.error != ERROR_SUCCESS) SetLastError(outcome.error);
    return outcome.result;
}

void WINAPI PostQuitMessage(int nExitCode) { ThreadQueue::current().post_quit(nExitCode); }

LONG WINAPI GetMessageTime(void) { return static_cast<LONG>(ThreadQueue::current().last_message_time()); }

BOOL WINAPI InSendMessage(void) { return ce::gwes::in_send_message(); }

}  // extern "C"
