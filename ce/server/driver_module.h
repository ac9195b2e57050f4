// A stream driver's shared object, loaded from the device's file system, and its entry points
// resolved by the prefix of the device name (NRV_Init, NRV_Open, ...).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "windef.h"

namespace ce::server {

struct StreamEntries {
    DWORD (*init)(LPCWSTR key) = nullptr;
    BOOL (*deinit)(DWORD device) = nullptr;
    DWORD (*open)(DWORD device, DWORD access, DWORD share) = nullptr;
    BOOL (*close)(DWORD open) = nullptr;
    BOOL (*io_control)(DWORD open, DWORD code, BYTE *in, DWORD in_size, BYTE *out, DWORD out_size,
                       DWORD *returned) = nullptr;
    // Optional: the touch panel's samples, for a driver that serves a panel.
    void (*panel_report)(DWORD device, BOOL down, LONG raw_x, LONG raw_y) = nullptr;
};

class DriverModule {
public:
    // Loads file and resolves the prefix's entry points; on failure a Win32 code and a reason.
    static std::unique_ptr<DriverModule> load(const std::filesystem::path &file, const std::u16string &prefix,
                                              uint32_t *error, std::string *reason);
    DriverModule(const DriverModule &) = delete;
    DriverModule &operator=(const DriverModule &) = delete;
    ~DriverModule();

    explicit DriverModule(void *handle) : handle_(handle) {}
    const StreamEntries &entries() const { return entries_; }

private:
    void *handle_;
    StreamEntries entries_;
};

}  // namespace ce::server
