/*
 * Implements DevicePlatform on the device's own APIs: the screen size from the system metrics,
 * pointer input as absolute mouse events scaled to 0..65535, and the Calib text written under
 * kSettingsKey. read_driver_key reads the driver's own key once, when a device is initialised. Its
 * helpers turn a missing, mistyped or oversized value into an empty text or 0 rather than a
 * failure, so the device is refused only when the key itself will not open.
 */
#include "entry_platform.h"

#include <array>
#include <cstdint>

namespace ce::nrvusb {

namespace {

// Longer than any Calib text worth reading; a longer value is refused by the read and counts as missing.
constexpr DWORD kMaxCalibUnits = 128;

// Closes the key it holds on every return path; copying is deleted so that one handle is never
// closed twice.
class OpenKey {
public:
    OpenKey() = default;
    OpenKey(const OpenKey &) = delete;
    OpenKey &operator=(const OpenKey &) = delete;
    ~OpenKey() {
        if (key_) RegCloseKey(key_);
    }
    HKEY *out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::u16string read_text(HKEY key, const WCHAR *name) {
    std::array<WCHAR, kMaxCalibUnits> buffer{};
    DWORD type = REG_NONE;
    // The size is in bytes: 128 units make 256. A longer value fails the query with a
    // too-small-buffer error and comes back as empty text.
    DWORD size = sizeof buffer;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    // The stored size may or may not count a terminating zero; cutting at the first NUL gives the
    // text either way, and a value without a NUL keeps all its units.
    const std::u16string_view text(reinterpret_cast<const char16_t *>(buffer.data()), size / sizeof(WCHAR));
    return std::u16string(text.substr(0, text.find(u'\0')));
}

DWORD read_dword(HKEY key, const WCHAR *name) {
    DWORD value = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return 0;
    }
    return value;
}

// Absolute pointer positions run from 0 at the first pixel to 65535 at the last.
DWORD absolute(int pixel, int extent) {
    // A one-pixel axis has no last pixel apart from the first, and extent - 1 would divide by
    // zero.
    if (extent <= 1) return 0;
    // Widened to 64 bits before multiplying. On an 800-pixel axis, pixel 799 gives 65535 and pixel
    // 400 gives 26214000 / 799 = 32808.
    return static_cast<DWORD>(static_cast<std::uint64_t>(pixel) * 65535u / static_cast<std::uint64_t>(extent - 1));
}

}  // namespace

ScreenSize DevicePlatform::screen_size() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

void DevicePlatform::report_pointer(ScreenPoint point, ScreenSize screen, PointerEvent event) {
    // Every event carries MOVE, so a press or a release also places the pointer at its point
    // first.
    DWORD flags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    if (event == PointerEvent::down) flags |= MOUSEEVENTF_LEFTDOWN;
    if (event == PointerEvent::up) flags |= MOUSEEVENTF_LEFTUP;
    mouse_event(flags, absolute(point.x, screen.width), absolute(point.y, screen.height), 0, 0);
}

bool DevicePlatform::store_calib_text(std::u16string_view text) {
    OpenKey key;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, 0, nullptr, key.out(), &disposition) !=
        ERROR_SUCCESS) {
        return false;
    }
    const std::u16string value(text);
    // The terminating zero is part of the stored text, as with every REG_SZ the tools write.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
    return RegSetValueExW(key.get(), L"Calib", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), bytes) ==
           ERROR_SUCCESS;
}

std::optional<DriverKeyValues> read_driver_key(const WCHAR *key_path, LONG *error) {
    OpenKey key;
    // The registry's error reaches NRV_Init, which reports it as the last error.
    const LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, 0, key.out());
    if (result != ERROR_SUCCESS) {
        *error = result;
        return std::nullopt;
    }
    return DriverKeyValues{read_text(key.get(), L"Calib"), read_dword(key.get(), L"RBNDelay")};
}

}  // namespace ce::nrvusb
