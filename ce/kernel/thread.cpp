#include <unistd.h>

#include <future>
#include <system_error>
#include <thread>
#include <variant>

#include "kernel/connection.h"
#include "kernel/handles.h"

namespace ce {
namespace {

// A thread of the program: its handle is signalled, with the routine's result as exit code,
// once the routine returns.
class Thread : public ExitStatus {};

struct StartedThread {
    std::shared_ptr<Thread> thread;
    DWORD id;
};

// The thread runs on its own: nothing joins it, and its object lives on while either the thread
// or a handle needs it.
// The id is the kernel's, known only once the thread runs: a caller that asks for it waits for the
// thread to be scheduled, one that does not goes on at once (id 0).
std::variant<StartedThread, DWORD> start_thread(LPTHREAD_START_ROUTINE routine, LPVOID parameter, bool want_id) {
    auto thread = std::make_shared<Thread>();
    std::promise<DWORD> id_promise;
    auto id = id_promise.get_future();
    try {
        std::thread([thread, routine, parameter, id_promise = std::move(id_promise)]() mutable {
            id_promise.set_value(GetCurrentThreadId());
            thread->finish(routine(parameter));
        }).detach();
    } catch (const std::system_error &) {
        return DWORD{ERROR_NOT_ENOUGH_MEMORY};
    }
    return StartedThread{std::move(thread), want_id ? id.get() : 0};
}

}  // namespace
}  // namespace ce

// Security attributes and the stack size do not apply here; the host picks the stack.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, DWORD, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (ce::fault_active(u"thread.create")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    if (!lpStartAddress || dwCreationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto started = ce::start_thread(lpStartAddress, lpParameter, lpThreadId != nullptr);
    if (const auto *error = std::get_if<DWORD>(&started)) {
        SetLastError(*error);
        return nullptr;
    }
    auto &thread = std::get<ce::StartedThread>(started);
    if (lpThreadId) *lpThreadId = thread.id;
    return ce::insert_handle(std::move(thread.thread));
}

// The kernel's thread id: unique among live threads of every program on the host.
DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(gettid()); }

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    const auto thread = ce::lookup_handle_as<ce::Thread>(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpExitCode = thread->exit_code();
    return TRUE;
}
