// The registry calls of the programs. An open key is a root and a path kept in this process;
// the server checks the key's existence on every request, so a key deleted meanwhile fails cleanly.
#include <map>
#include <mutex>
#include <optional>

#include "kernel/connection.h"
#include "kernel/text.h"
#include "windows.h"

namespace {

struct KeyName {
    uint32_t root;
    std::u16string path;
};

class KeyTable {
public:
    HKEY insert(KeyName name) {
        std::lock_guard lock(mutex_);
        uintptr_t id = next_;
        next_ += 4;
        keys_.emplace(id, std::move(name));
        return reinterpret_cast<HKEY>(id);
    }

    std::optional<KeyName> find(HKEY key) const {
        uintptr_t id = reinterpret_cast<uintptr_t>(key);
        if (id >= 0x80000000u && id <= 0x80000003u) return KeyName{static_cast<uint32_t>(id), {}};
        std::lock_guard lock(mutex_);
        auto it = keys_.find(id);
        if (it == keys_.end()) return std::nullopt;
        return it->second;
    }

    // Closing a predefined root is allowed and does nothing.
    bool erase(HKEY key) {
        uintptr_t id = reinterpret_cast<uintptr_t>(key);
        if (id >= 0x80000000u && id <= 0x80000003u) return true;
        std::lock_guard lock(mutex_);
        return keys_.erase(id) == 1;
    }

private:
    mutable std::mutex mutex_;
    std::map<uintptr_t, KeyName> keys_;
    uintptr_t next_ = 0x40000;
};

KeyTable &keys() {
    static KeyTable table;
    return table;
}

std::u16string join(const std::u16string &path, LPCWSTR sub) {
    std::u16string_view tail = ce::wide_view(sub);
    if (path.empty()) return std::u16string(tail);
    if (tail.empty()) return path;
    return path + u"\\" + std::u16string(tail);
}

std::u16string name_of(LPCWSTR name) { return std::u16string(ce::wide_view(name)); }

// A reply's error, or the code for an unreachable device.
template <class Reply> LONG result_of(const std::optional<Reply> &reply) {
    return reply ? static_cast<LONG>(reply->error) : static_cast<LONG>(ce::kServerGoneError);
}

}  // namespace

extern "C" {

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                            PHKEY phkResult, LPDWORD lpdwDisposition) {
    std::optional<KeyName> parent = keys().find(hKey);
    if (!parent) return ERROR_INVALID_HANDLE;
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    KeyName key{parent->root, join(parent->path, lpSubKey)};
    auto reply = ce::call_server(ce::protocol::RegCreateKeyRequest{key.root, key.path});
    LONG error = result_of(reply);
    if (error != ERROR_SUCCESS) return error;
    *phkResult = keys().insert(std::move(key));
    if (lpdwDisposition) *lpdwDisposition = reply->disposition;
    return ERROR_SUCCESS;
}

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    std::optional<KeyName> parent = keys().find(hKey);
    if (!parent) return ERROR_INVALID_HANDLE;
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    KeyName key{parent->root, join(parent->path, lpSubKey)};
    LONG error = result_of(ce::call_server(ce::protocol::RegOpenKeyRequest{key.root, key.path}));
    if (error != ERROR_SUCCESS) return error;
    *phkResult = keys().insert(std::move(key));
    return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE *lpData, DWORD cbData) {
    std::optional<KeyName> key = keys().find(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!lpData && cbData != 0) return ERROR_INVALID_PARAMETER;
    ce::protocol::RegSetValueRequest request{key->root, key->path, name_of(lpValueName), dwType,
                                             ce::protocol::Bytes(lpData, lpData + cbData)};
    return result_of(ce::call_server(request));
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
    std::optional<KeyName> key = keys().find(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    auto reply = ce::call_server(ce::protocol::RegQueryValueRequest{key->root, key->path, name_of(lpValueName)});
    LONG error = result_of(reply);
    if (error != ERROR_SUCCESS) return error;
    if (lpType) *lpType = reply->value_type;
    DWORD size = static_cast<DWORD>(reply->data.size());
    if (!lpcbData) return ERROR_SUCCESS;
    DWORD room = *lpcbData;
    *lpcbData = size;
    if (!lpData) return ERROR_SUCCESS;
    if (room < size) return ERROR_MORE_DATA;
    std::copy(reply->data.begin(), reply->data.end(), lpData);
    return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    std::optional<KeyName> key = keys().find(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    return result_of(ce::call_server(ce::protocol::RegDeleteValueRequest{key->root, key->path, name_of(lpValueName)}));
}

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    std::optional<KeyName> parent = keys().find(hKey);
    if (!parent) return ERROR_INVALID_HANDLE;
    if (!lpSubKey || !*lpSubKey) return ERROR_INVALID_PARAMETER;
    return result_of(ce::call_server(ce::protocol::RegDeleteKeyRequest{parent->root, join(parent->path, lpSubKey)}));
}

LONG WINAPI RegCloseKey(HKEY hKey) { return keys().erase(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

}  // extern "C"
