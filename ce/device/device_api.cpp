// The device manager's calls and the handles CreateFileW opens: ActivateDeviceEx, DeactivateDevice,
// CreateFileW on a stream device ("XXXn:") or on a file of the device by its path, DeviceIoControl,
// and their CloseHandle.
#include <cstring>

#include "kernel/connection.h"
#include "kernel/handles.h"
#include "kernel/text.h"
#include "windows.h"

namespace {

// An open handle on a stream device; closing the last handle closes it in the driver.
class DeviceFile : public ce::KernelObject {
public:
    explicit DeviceFile(uint32_t open_id) : open_id_(open_id) {}
    ~DeviceFile() override { ce::call_server(ce::protocol::CloseDeviceRequest{open_id_}); }
    uint32_t open_id() const { return open_id_; }

private:
    uint32_t open_id_;
};

// A file of the device held open in the server under its access and share mode; closing the last
// handle lets other opens in.
class HeldFile : public ce::KernelObject {
public:
    explicit HeldFile(uint32_t open_id) : open_id_(open_id) {}
    ~HeldFile() override { ce::call_server(ce::protocol::CloseFileRequest{open_id_}); }

private:
    uint32_t open_id_;
};

// Three letters, a digit and a colon: a stream device rather than a file.
bool is_device_name(std::u16string_view name) {
    if (name.size() != 5 || name[4] != u':' || name[3] < u'0' || name[3] > u'9') return false;
    for (int i = 0; i < 3; ++i) {
        char16_t c = name[i];
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
    }
    return true;
}

template <class T> T fail(DWORD error, T value) {
    SetLastError(error);
    return value;
}

}  // namespace

extern "C" {

HANDLE WINAPI ActivateDeviceEx(LPCWSTR lpszDevKey, LPCVOID, DWORD, LPVOID) {
    if (!lpszDevKey) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    auto reply = ce::call_server(ce::protocol::ActivateDeviceRequest{std::u16string(ce::wide_view(lpszDevKey))});
    if (!reply) return fail(ce::kServerGoneError, INVALID_HANDLE_VALUE);
    if (reply->error != ERROR_SUCCESS) return fail(reply->error, INVALID_HANDLE_VALUE);
    // the device manager's handles are the same in every process
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(reply->handle));
}

BOOL WINAPI DeactivateDevice(HANDLE hDevice) {
    uintptr_t value = reinterpret_cast<uintptr_t>(hDevice);
    if (value == 0 || value > 0xFFFFFFFFu) return fail(ERROR_INVALID_HANDLE, FALSE);
    auto reply = ce::call_server(ce::protocol::DeactivateDeviceRequest{static_cast<uint32_t>(value), {}});
    if (!reply) return fail(ce::kServerGoneError, FALSE);
    if (reply->error != ERROR_SUCCESS) return fail(reply->error, FALSE);
    return TRUE;
}

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD, HANDLE) {
    std::u16string_view name = ce::wide_view(lpFileName);
    if (name.empty()) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    if (!is_device_name(name)) {
        // The server judges the path, the share modes and the disposition: only OPEN_EXISTING is
        // served, any other fails with ERROR_NOT_SUPPORTED since nothing here creates or truncates files.
        auto reply = ce::call_server(
            ce::protocol::OpenFileRequest{std::u16string(name), dwDesiredAccess, dwShareMode, dwCreationDisposition});
        if (!reply) return fail(ce::kServerGoneError, INVALID_HANDLE_VALUE);
        if (reply->error != ERROR_SUCCESS) return fail(reply->error, INVALID_HANDLE_VALUE);
        return ce::insert_handle(std::make_shared<HeldFile>(reply->open_id));
    }
    if (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != OPEN_ALWAYS)
        return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    auto reply = ce::call_server(ce::protocol::OpenDeviceRequest{std::u16string(name), dwDesiredAccess, dwShareMode});
    if (!reply) return fail(ce::kServerGoneError, INVALID_HANDLE_VALUE);
    if (reply->error != ERROR_SUCCESS) return fail(reply->error, INVALID_HANDLE_VALUE);
    return ce::insert_handle(std::make_shared<DeviceFile>(reply->open_id));
}

BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED) {
    auto device = ce::lookup_handle_as<DeviceFile>(hDevice);
    if (!device) return fail(ERROR_INVALID_HANDLE, FALSE);
    if ((!lpInBuffer && nInBufferSize) || (!lpOutBuffer && nOutBufferSize) ||
        nInBufferSize > ce::protocol::kMaxIoBuffer || nOutBufferSize > ce::protocol::kMaxIoBuffer)
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    const BYTE *in = static_cast<const BYTE *>(lpInBuffer);
    BYTE *out = static_cast<BYTE *>(lpOutBuffer);
    ce::protocol::DeviceIoControlRequest request{device->open_id(), dwIoControlCode,
                                                 ce::protocol::Bytes(in, in + nInBufferSize),
                                                 ce::protocol::Bytes(out, out + nOutBufferSize)};
    auto reply = ce::call_server(request);
    if (!reply) return fail(ce::kServerGoneError, FALSE);
    if (nOutBufferSize && reply->out.size() == nOutBufferSize) std::memcpy(out, reply->out.data(), nOutBufferSize);
    if (lpBytesReturned) *lpBytesReturned = reply->returned;
    if (!reply->result) return fail(reply->error, FALSE);
    return TRUE;
}

}  // extern "C"
