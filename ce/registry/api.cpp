// The registry calls of the programs. An open key is kept in this process as its root, its path and
// the id the server gave the key; every request carries the id, so a key deleted meanwhile (by this
// program or another) answers ERROR_KEY_DELETED, even once a new key has taken its name.
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "kernel/connection.h"
#include "kernel/text.h"
#include "windows.h"

namespace {

// What an HKEY handed out by this process stands for: the root the request is made against, the
// path the server returned, and the server's id of the key.
struct KeyName {
    uint32_t root;
    std::u16string path;
    uint64_t id = 0;  // 0 for a root, which is never deleted
};

// Turns HKEY values into KeyNames under one mutex; handles are plain numbers, never pointers,
// taken from next_, which only grows.
class KeyTable {
public:
    HKEY insert(KeyName name) {
        std::lock_guard lock(mutex_);
        uintptr_t id = next_;
        // Steps of 4 starting at 0x40000 keep every handle well below the predefined roots
        // 0x80000000 to 0x80000003.
        next_ += 4;
        keys_.emplace(id, std::move(name));
        return reinterpret_cast<HKEY>(id);
    }

    // Returns a copy, so the caller can use it after the lock is dropped even if another thread
    // closes the handle meanwhile.
    std::optional<KeyName> find(HKEY key) const {
        uintptr_t id = reinterpret_cast<uintptr_t>(key);
        // A predefined root is known by its value alone: the root number is the handle itself,
        // with an empty path and id 0, and it needs no lock.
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
        // False for a handle never issued or already closed, which RegCloseKey reports as
        // ERROR_INVALID_HANDLE.
        return keys_.erase(id) == 1;
    }

private:
    // mutable so that the const find can lock it.
    mutable std::mutex mutex_;
    std::map<uintptr_t, KeyName> keys_;
    uintptr_t next_ = 0x40000;
};

KeyTable &keys() {
    // Built on first use; C++ makes that construction safe when several threads get there at once.
    static KeyTable table;
    return table;
}

std::u16string name_of(LPCWSTR name) { return std::u16string(ce::wide_view(name)); }

// Copies a name with its terminating zero into a buffer of *size characters, and sets *size to its
// length; ERROR_MORE_DATA, with nothing copied and *size unchanged, when it does not fit.
LONG copy_name(const std::u16string &name, LPWSTR buffer, LPDWORD size) {
    // *size must leave room for the zero: a 5-character name needs a buffer of at least 6.
    if (*size <= name.size()) return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), reinterpret_cast<char16_t *>(buffer));
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Keys have no class name on the device: an empty one is reported.
void no_class(LPWSTR lpClass, LPDWORD lpcClass) {
    if (!lpcClass) return;
    // The zero is written only when the buffer has room for it.
    if (lpClass && *lpcClass > 0) lpClass[0] = 0;
    *lpcClass = 0;
}

// A reply's error, or the code for an unreachable device.
template <class Reply> LONG result_of(const std::optional<Reply> &reply) {
    // An empty reply means the server gave no answer, reported as kServerGoneError.
    return reply ? static_cast<LONG>(reply->error) : static_cast<LONG>(ce::kServerGoneError);
}

}  // namespace

extern "C" {

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                            PHKEY phkResult, LPDWORD lpdwDisposition) {
    std::optional<KeyName> parent = keys().find(hKey);
    // The handle is checked before phkResult, so a bad handle is reported as such even with a null
    // output pointer.
    if (!parent) return ERROR_INVALID_HANDLE;
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    auto reply = ce::call_server(
        ce::protocol::RegCreateKeyRequest{parent->root, parent->path, parent->id, name_of(lpSubKey)});
    LONG error = result_of(reply);
    // On failure *phkResult and *lpdwDisposition are left as they were.
    if (error != ERROR_SUCCESS) return error;
    *phkResult = keys().insert({parent->root, std::move(reply->path), reply->key});
    // The disposition comes from the server's reply; the new handle keeps the path and id the
    // server returned, not the caller's text.
    if (lpdwDisposition) *lpdwDisposition = reply->disposition;
    return ERROR_SUCCESS;
}

// Like RegCreateKeyExW without the disposition; options and access mask are ignored.
LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    std::optional<KeyName> parent = keys().find(hKey);
    if (!parent) return ERROR_INVALID_HANDLE;
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    auto reply = ce::call_server(
        ce::protocol::RegOpenKeyRequest{parent->root, parent->path, parent->id, name_of(lpSubKey)});
    LONG error = result_of(reply);
    if (error != ERROR_SUCCESS) return error;
    *phkResult = keys().insert({parent->root, std::move(reply->path), reply->key});
    return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE *lpData, DWORD cbData) {
    std::optional<KeyName> key = keys().find(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    // A null buffer is accepted only with a size of zero, so the copy below never reads through
    // null.
    if (!lpData && cbData != 0) return ERROR_INVALID_PARAMETER;
    // In this request the key id comes last, after the value fields, unlike the key requests.
    ce::protocol::RegSetValueRequest request{key->root, key->path, name_of(lpValueName), dwType,
                                             ce::protocol::Bytes(lpData, lpData + cbData), key->id};
    return result_of(ce::call_server(request));
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
    std::optional<KeyName> key = keys().find(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    // A buffer needs its size; a size with no buffer only asks how big the data is.
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    auto reply =
        ce::call_server(ce::protocol::RegQueryValueRequest{key->root, key->path, name_of(lpValueName), key->id});
    LONG error = result_of(reply);
    if (error != ERROR_SUCCESS) return error;
    if (lpType) *lpType = reply->value_type;
    DWORD size = static_cast<DWORD>(reply->data.size());
    if (!lpcbData) return ERROR_SUCCESS;
    // Saved before *lpcbData is overwritten, since one DWORD is both the room given and the size
    // reported.
    DWORD room = *lpcbData;
    *lpcbData = size;
    if (!lpData) return ERROR_SUCCESS;
    // When the buffer is short the caller gets ERROR_MORE_DATA with the needed size in *lpcbData
    // and nothing copied.
    if (room < size) return ERROR_MORE_DATA;
    std::copy(reply->data.begin(), reply->data.end(), lpData);
    return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    std::optional<KeyName> key = keys().find(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    return result_of(
        ce::call_server(ce::protocol::RegDeleteValueRequest{key->root, key->path, name_of(lpValueName), key->id}));
}

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    std::optional<KeyName> parent = keys().find(hKey);
    if (!parent) return ERROR_INVALID_HANDLE;
    // A null or empty subkey is refused, so the call can never name hKey itself.
    if (!lpSubKey || !*lpSubKey) return ERROR_INVALID_PARAMETER;
    return result_of(
        ce::call_server(ce::protocol::RegDeleteKeyRequest{parent->root, parent->path, parent->id, name_of(lpSubKey)}));
}

// Only forgets the handle in this process; the server is not told.
LONG WINAPI RegCloseKey(HKEY hKey) { return keys().erase(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcName, LPDWORD, LPWSTR lpClass,
                          LPDWORD lpcClass, PFILETIME) {
    std::optional<KeyName> key = keys().find(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    // Unlike the other calls, the name buffer and its size are required here.
    if (!lpName || !lpcName) return ERROR_INVALID_PARAMETER;
    auto reply = ce::call_server(ce::protocol::RegEnumKeyRequest{key->root, key->path, key->id, dwIndex});
    LONG error = result_of(reply);
    if (error != ERROR_SUCCESS) return error;
    // A name that does not fit stops the call before the class is reported.
    if (LONG e = copy_name(reply->name, lpName, lpcName)) return e;
    no_class(lpClass, lpcClass);
    return ERROR_SUCCESS;
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcValueName, LPDWORD,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    std::optional<KeyName> key = keys().find(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    // lpData without lpcbData is refused, so a non-null lpData always has a size to check against
    // below.
    if (!lpValueName || !lpcValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    auto reply = ce::call_server(ce::protocol::RegEnumValueRequest{key->root, key->path, key->id, dwIndex});
    LONG error = result_of(reply);
    if (error != ERROR_SUCCESS) return error;
    if (LONG e = copy_name(reply->name, lpValueName, lpcValueName)) return e;
    if (lpType) *lpType = reply->value_type;
    // With no size pointer, the name and type are all that is reported.
    if (!lpcbData) return ERROR_SUCCESS;
    DWORD size = static_cast<DWORD>(reply->data.size());
    DWORD room = *lpcbData;
    *lpcbData = size;
    if (!lpData) return ERROR_SUCCESS;
    if (room < size) return ERROR_MORE_DATA;
    std::copy(reply->data.begin(), reply->data.end(), lpData);
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcClass, LPDWORD, LPDWORD lpcSubKeys,
                             LPDWORD lpcMaxSubKeyLen, LPDWORD lpcMaxClassLen, LPDWORD lpcValues,
                             LPDWORD lpcMaxValueNameLen, LPDWORD lpcMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
    std::optional<KeyName> key = keys().find(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    // Every count comes from a single reply; nothing is counted in this process.
    auto reply = ce::call_server(ce::protocol::RegQueryInfoKeyRequest{key->root, key->path, key->id});
    LONG error = result_of(reply);
    if (error != ERROR_SUCCESS) return error;
    no_class(lpClass, lpcClass);
    if (lpcSubKeys) *lpcSubKeys = reply->subkeys;
    if (lpcMaxSubKeyLen) *lpcMaxSubKeyLen = reply->max_subkey_length;
    // Always 0, since keys have no class names.
    if (lpcMaxClassLen) *lpcMaxClassLen = 0;
    if (lpcValues) *lpcValues = reply->values;
    if (lpcMaxValueNameLen) *lpcMaxValueNameLen = reply->max_value_name_length;
    if (lpcMaxValueLen) *lpcMaxValueLen = reply->max_value_bytes;
    // keys carry neither security descriptors nor times of change on the device
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG WINAPI RegFlushKey(HKEY hKey) {
    std::optional<KeyName> key = keys().find(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    // Sent with the key's id, so flushing a deleted key reports ERROR_KEY_DELETED like any other
    // call.
    return result_of(ce::call_server(ce::protocol::RegFlushKeyRequest{key->root, key->path, key->id}));
}

}  // extern "C"
