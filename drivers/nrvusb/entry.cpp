// nrvusb.dll: the stream entry points the device manager finds by the prefix NRV, and the entry through
// which it hands the panel's raw samples to the driver.
//
// The host is 64-bit while contexts are DWORDs, so contexts are small numbers in a table, never
// pointers. Numbers are not reused while the driver is loaded, so a stale handle cannot reach a newer
// device.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include <windows.h>

#include "entry_platform.h"
#include "touch_driver.h"

#define NRV_EXPORT extern "C" __attribute__((visibility("default")))

namespace ce::nrvusb {
namespace {

struct Device {
    Device(std::u16string_view calib_text, DWORD rbn_delay_ms) : driver(platform, calib_text, rbn_delay_ms) {}
    DevicePlatform platform;
    TouchDriver driver;
    std::atomic<DWORD> capture_owner{0};  // the open handle that armed the capture
};

// Calls into a device run outside the table's lock: the shared pointer keeps a device alive through a
// request even when it is deinitialised meanwhile.
class Contexts {
public:
    DWORD add_device(std::shared_ptr<Device> device) {
        std::lock_guard lock(mutex_);
        const DWORD id = next_id();
        devices_.emplace(id, std::move(device));
        return id;
    }

    bool remove_device(DWORD id) {
        std::lock_guard lock(mutex_);
        if (devices_.erase(id) == 0) return false;
        std::erase_if(opens_, [id](const auto &open) { return open.second == id; });
        return true;
    }

    // 0 when the device is unknown.
    DWORD add_open(DWORD device_id) {
        std::lock_guard lock(mutex_);
        if (!devices_.contains(device_id)) return 0;
        const DWORD id = next_id();
        opens_.emplace(id, device_id);
        return id;
    }

    bool remove_open(DWORD id) {
        std::lock_guard lock(mutex_);
        return opens_.erase(id) != 0;
    }

    std::shared_ptr<Device> device(DWORD id) {
        std::lock_guard lock(mutex_);
        const auto it = devices_.find(id);
        return it == devices_.end() ? nullptr : it->second;
    }

    std::shared_ptr<Device> device_of_open(DWORD id) {
        std::lock_guard lock(mutex_);
        const auto open = opens_.find(id);
        if (open == opens_.end()) return nullptr;
        const auto it = devices_.find(open->second);
        return it == devices_.end() ? nullptr : it->second;
    }

private:
    DWORD next_id() {
        if (++last_id_ == 0) ++last_id_;
        return last_id_;
    }

    std::mutex mutex_;
    DWORD last_id_ = 0;
    std::map<DWORD, std::shared_ptr<Device>> devices_;
    std::map<DWORD, DWORD> opens_;  // open context -> device context
};

Contexts &contexts() {
    static Contexts table;
    return table;
}

// Nothing may unwind into the device manager: a failed allocation becomes a Win32 failure.
template <typename Result, typename Body>
Result shielded(Result on_failure, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
    }
    return on_failure;
}

}  // namespace
}  // namespace ce::nrvusb

using ce::nrvusb::contexts;
using ce::nrvusb::shielded;

// pContext: the driver's key under HKEY_LOCAL_MACHINE. Returns the device context, 0 on failure.
NRV_EXPORT DWORD NRV_Init(LPCTSTR pContext) {
    return shielded<DWORD>(0, [&]() -> DWORD {
        if (!pContext) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        LONG error = ERROR_SUCCESS;
        const auto values = ce::nrvusb::read_driver_key(pContext, &error);
        if (!values) {
            SetLastError(static_cast<DWORD>(error));
            return 0;
        }
        return contexts().add_device(std::make_shared<ce::nrvusb::Device>(values->calib, values->rbn_delay_ms));
    });
}

// Also ends every open context of the device.
NRV_EXPORT BOOL NRV_Deinit(DWORD hDeviceContext) {
    return shielded<BOOL>(FALSE, [&]() -> BOOL {
        if (contexts().remove_device(hDeviceContext)) return TRUE;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    });
}

// Any access and share mode is accepted: every tool opens with read and write, sharing both.
NRV_EXPORT DWORD NRV_Open(DWORD hDeviceContext, DWORD AccessCode, DWORD ShareMode) {
    (void)AccessCode;
    (void)ShareMode;
    return shielded<DWORD>(0, [&]() -> DWORD {
        const DWORD open = contexts().add_open(hDeviceContext);
        if (open == 0) SetLastError(ERROR_INVALID_HANDLE);
        return open;
    });
}

NRV_EXPORT BOOL NRV_Close(DWORD hOpenContext) {
    return shielded<BOOL>(FALSE, [&]() -> BOOL {
        // a program that ends in the middle of a capture leaves no capture armed behind it
        if (const auto device = contexts().device_of_open(hOpenContext)) {
            DWORD owner = hOpenContext;
            if (device->capture_owner.compare_exchange_strong(owner, 0)) device->driver.abandon_capture();
        }
        if (contexts().remove_open(hOpenContext)) return TRUE;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    });
}

NRV_EXPORT BOOL NRV_IOControl(DWORD hOpenContext, DWORD dwCode, PBYTE pBufIn, DWORD dwLenIn, PBYTE pBufOut,
                              DWORD dwLenOut, PDWORD pdwActualOut) {
    return shielded<BOOL>(FALSE, [&]() -> BOOL {
        const auto device = contexts().device_of_open(hOpenContext);
        if (!device) {
            if (pdwActualOut) *pdwActualOut = 0;
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        DWORD error = ERROR_SUCCESS;
        if (device->driver.io_control(dwCode, pBufIn, dwLenIn, pBufOut, dwLenOut, pdwActualOut, &error)) {
            if (dwCode == IOCTL_TOUCH_START_CAPTURE) device->capture_owner = hOpenContext;
            return TRUE;
        }
        SetLastError(error);
        return FALSE;
    });
}

// One raw sample of the panel, in the order the panel produced them: bDown is TRUE while the finger is
// on the panel (the first TRUE is the pen-down, later ones are moves) and FALSE once it is lifted.
// Unknown device contexts are ignored.
NRV_EXPORT void NRV_PanelReport(DWORD hDeviceContext, BOOL bDown, LONG lRawX, LONG lRawY) {
    shielded<int>(0, [&]() -> int {
        if (const auto device = contexts().device(hDeviceContext)) device->driver.on_touch(bDown != FALSE, lRawX, lRawY);
        return 0;
    });
}
