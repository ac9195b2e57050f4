// The device manager: stream drivers activated from registry keys, the handles programs open on
// them, the requests they send (logged), and the touch panel's samples delivered to them.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "driver_module.h"
#include "kernel/device_path.h"
#include "faults.h"
#include "protocol/protocol.h"
#include "registry_service.h"

namespace ce::server {

// The drivers' requests in order, bounded by the bytes they hold: the oldest go first, counted, so
// that a client sending large buffers in a loop costs the server at most the budget and the log
// always fits in one reply.
class RequestLog {
public:
    static constexpr size_t kBudgetBytes = size_t{4} << 20;
    static_assert(kBudgetBytes * 2 < protocol::kMaxPayload, "the whole log is one reply");

    // The record's in and out are cut to their preview here.
    void add(protocol::DriverLogRecord record);
    protocol::DriverLogReply read(bool clear);

private:
    // What a record holds, at least what its encoding takes.
    static size_t cost(const protocol::DriverLogRecord &record);

    std::mutex mutex_;
    std::deque<protocol::DriverLogRecord> records_;
    size_t bytes_ = 0;
    uint64_t dropped_ = 0;
};

class DeviceManager {
public:
    DeviceManager(std::filesystem::path root, const DeviceImage &image, RegistryService &registry, Faults &faults)
        : root_(std::move(root)), image_(image), registry_(registry), faults_(faults) {}
    ~DeviceManager();

    // pid: the process that asks, for the driver log.
    protocol::ActivateDeviceReply activate(const std::u16string &key, uint32_t pid);
    uint32_t deactivate(uint32_t handle, uint32_t pid);
    uint32_t deactivate(const std::u16string &name, uint32_t pid);

    protocol::OpenDeviceReply open(const std::u16string &name, uint32_t access, uint32_t share, uint32_t pid);
    uint32_t close(uint32_t open_id, uint32_t pid);
    protocol::DeviceIoControlReply io_control(const protocol::DeviceIoControlRequest &request, uint32_t pid);
    // The handles a process held when it ended are closed for it.
    void close_all(uint32_t pid);

    // A sample of the touch panel, to every driver that serves a panel; how many took it.
    uint32_t panel_report(bool down, int32_t raw_x, int32_t raw_y);

    std::vector<protocol::DeviceRecord> list() const;
    protocol::DriverLogReply log(bool clear) { return log_.read(clear); }

    // At halt: every device deactivated.
    void shutdown();

private:
    struct Device {
        uint32_t handle = 0;
        std::u16string name, key, dll;
        std::unique_ptr<DriverModule> module;
        DWORD context = 0;
        bool ready = false;  // under the manager's lock: started, not yet deactivated
        // Calls into the driver hold it shared; deactivation holds it alone, then marks the device removed.
        std::shared_mutex calls;
        bool removed = false;
    };
    struct Open {
        std::shared_ptr<Device> device;
        DWORD driver_open = 0;
        uint32_t pid = 0;
        uint32_t access = 0;
        uint32_t share = 0;
    };

    uint32_t remove(std::shared_ptr<Device> device, uint32_t pid);
    void close_open(const Open &open, const char16_t *entry);
    void record(protocol::DriverLogRecord record);
    void record_call(uint32_t pid, const std::u16string &device, const char16_t *entry, bool result);

    std::filesystem::path root_;
    const DeviceImage &image_;
    RegistryService &registry_;
    Faults &faults_;
    mutable std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Device>> devices_;
    std::map<uint32_t, Open> opens_;
    uint32_t next_handle_ = 0x00D00004;
    uint32_t next_open_ = 1;
    RequestLog log_;
};

}  // namespace ce::server
