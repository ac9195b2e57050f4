// The driver's platform on the device: screen metrics, pointer input and the registry.
#pragma once

#include <optional>
#include <string>

#include <windows.h>

#include "platform.h"

namespace ce::nrvusb {

// Where the settings program reads the touch range.
inline constexpr const WCHAR *kSettingsKey = L"Drivers\\HID\\LoadClients\\58066_1\\Default\\Default\\nrvusb";

class DevicePlatform final : public Platform {
public:
    ScreenSize screen_size() override;
    void report_pointer(ScreenPoint point, ScreenSize screen, PointerEvent event) override;
    bool store_calib_text(std::u16string_view text) override;
};

// What the driver takes from its key under HKEY_LOCAL_MACHINE.
struct DriverKeyValues {
    std::u16string calib;  // empty when missing, too long or not text
    DWORD rbn_delay_ms = 0;  // 0 when missing
};

// nullopt (with the registry's error) when the key cannot be opened.
std::optional<DriverKeyValues> read_driver_key(const WCHAR *key_path, LONG *error);

}  // namespace ce::nrvusb
