// Processes: starting a program of the device, its handle, and the end of this process.
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <thread>

#include "connection.h"
#include "device_path.h"
#include "handles.h"
#include "text.h"
#include "windows.h"

namespace {

// A process of the device: its handle is signalled when the server reports its end.
class ProcessObject : public ce::ExitStatus {};

// Another process's end is learned on a thread of its own, so waits on the handle stay local.
void watch(std::shared_ptr<ProcessObject> process, uint32_t pid) {
    std::thread([process, pid] {
        auto ended = ce::call_server(ce::protocol::WaitProcessRequest{pid, INFINITE});
        // a device that went away ends its programs with it
        process->finish(ended && ended->error == ERROR_SUCCESS ? ended->exit_code : 1);
    }).detach();
}

// The program file: the application name, else the command line's first word.
std::u16string program_of(LPCWSTR application, LPCWSTR command_line, std::u16string *arguments) {
    std::u16string_view line = ce::wide_view(command_line);
    if (application && *application) {
        *arguments = std::u16string(line);
        return std::u16string(ce::wide_view(application));
    }
    size_t end = line.find(u' ');
    *arguments = end == std::u16string_view::npos ? u"" : std::u16string(line.substr(end + 1));
    return std::u16string(line.substr(0, end));
}

char g_module_anchor;

}  // namespace

extern "C" {

void WINAPI ExitProcess(UINT uExitCode) {
    std::fflush(nullptr);
    ce::call_server(ce::protocol::ExitProcessRequest{uExitCode});
    ::_exit(static_cast<int>(uExitCode & 0xFF));
}

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                           LPPROCESS_INFORMATION lpProcessInformation) {
    std::u16string arguments;
    std::u16string program = program_of(lpApplicationName, lpCommandLine, &arguments);
    if (program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int stdio[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    auto reply = ce::call_server(ce::protocol::CreateProcessRequest{program, arguments}, stdio);
    DWORD error = reply ? reply->error : ce::kServerGoneError;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    auto process = std::make_shared<ProcessObject>();
    watch(process, reply->pid);
    if (lpProcessInformation) {
        lpProcessInformation->hProcess = ce::insert_handle(process);
        // the main thread of a process ends with it; its id is the process's on this host
        lpProcessInformation->hThread = ce::insert_handle(process);
        lpProcessInformation->dwProcessId = reply->pid;
        lpProcessInformation->dwThreadId = reply->pid;
    }
    return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto process = ce::lookup_handle_as<ProcessObject>(hProcess);
    if (!process || !lpExitCode) {
        SetLastError(process ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = process->exit_code();
    return TRUE;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    if (hModule && hModule != GetModuleHandleW(NULL)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // the program's path on the device, as the server knows it
    std::u16string path = ce::device_path_of_executable(ce::device_root());
    if (path.size() < nSize) {
        std::copy(path.begin(), path.end(), lpFilename);
        lpFilename[path.size()] = 0;
        return static_cast<DWORD>(path.size());
    }
    // cut to fit, terminated, the buffer's size returned (as Windows XP and later do)
    std::copy(path.begin(), path.begin() + (nSize - 1), lpFilename);
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    if (lpModuleName) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return NULL;
    }
    return reinterpret_cast<HMODULE>(&g_module_anchor);
}

}  // extern "C"
