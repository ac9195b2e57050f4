/*
 * Runs stream device drivers inside the server. activate reads Dll, Prefix and an optional Index
 * from an HKLM key, reserves a name such as prefix plus digit plus ':', loads the module and calls
 * its Init. mutex_ guards devices_ (handle to shared Device), opens_ (open id to Open) and each
 * ready flag. A device's calls lock is taken shared by Open, Close, IOControl and panel reports,
 * and exclusively by activation and removal, so Deinit waits for calls in flight and later calls
 * see removed. Each driver entry called is recorded in a RequestLog bounded in bytes.
 */
#include "device_manager.h"

#include "kernel/device_path.h"
#include "kernel/text.h"
#include "log.h"
#include "winbase.h"
#include "winerror.h"
#include "winreg.h"

namespace ce::server {

namespace {

using registry::Root;

// A missing key or value, or any status other than success, gives nullopt.
std::optional<registry::Value> read_value(RegistryService &registry, const std::u16string &key, const char16_t *name) {
    return registry.read([&](const registry::Store &store) -> std::optional<registry::Value> {
        registry::Value value;
        if (store.query_value(Root::LocalMachine, key, name, &value) != ERROR_SUCCESS) return std::nullopt;
        return value;
    });
}

// A REG_SZ value as text, without its terminating zeros.
std::optional<std::u16string> read_text(RegistryService &registry, const std::u16string &key, const char16_t *name) {
    auto value = read_value(registry, key, name);
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
    std::u16string text;
    // The data is little-endian UTF-16: the bytes 0x41 0x00 become u'A'. Reading stops at the
    // first zero unit, and an odd trailing byte is ignored.
    for (size_t i = 0; i + 1 < value->data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(value->data[i] | value->data[i + 1] << 8);
        if (c == 0) break;
        text += c;
    }
    return text;
}

std::optional<uint32_t> read_dword(RegistryService &registry, const std::u16string &key, const char16_t *name) {
    auto value = read_value(registry, key, name);
    // Only exactly four bytes are accepted, joined little-endian, so 05 00 00 00 gives 5. The top
    // byte is widened to 32 bits before its shift by 24.
    if (!value || value->type != REG_DWORD || value->data.size() != 4) return std::nullopt;
    const auto &d = value->data;
    return d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24;
}

// Exactly three ASCII letters: "COM" passes, while "CO1" and "COMM" fail.
bool is_prefix(const std::u16string &prefix) {
    if (prefix.size() != 3) return false;
    for (char16_t c : prefix)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
    return true;
}

// True when every kind of access asked for (read, write) is shared. With share FILE_SHARE_READ
// only, GENERIC_READ passes and GENERIC_WRITE fails. open checks it both ways against each
// existing open.
bool allows(uint32_t access, uint32_t share) {
    return (!(access & GENERIC_READ) || (share & FILE_SHARE_READ)) &&
           (!(access & GENERIC_WRITE) || (share & FILE_SHARE_WRITE));
}

// Lowercase hex without leading zeros: 0x2A gives "2a", so the fault checked is "driver.ioctl.2a".
std::u16string hex_code(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", code);
    return utf8_to_utf16(text);
}

// Logs the reason and returns the error with handle 0 and an empty name.
protocol::ActivateDeviceReply refuse(uint32_t error, const std::u16string &key, const std::string &why) {
    log_line("activating " + utf16_to_utf8(key) + " failed: " + why);
    return {error, 0, {}};
}

}  // namespace

DeviceManager::~DeviceManager() { shutdown(); }

protocol::ActivateDeviceReply DeviceManager::activate(const std::u16string &key, uint32_t pid) {
    if (faults_.active(u"device.activate")) return refuse(ERROR_GEN_FAILURE, key, "fault device.activate is set");
    bool exists = registry_.read([&](const registry::Store &store) { return store.key_exists(Root::LocalMachine, key); });
    if (key.empty() || !exists) return refuse(ERROR_FILE_NOT_FOUND, key, "no such key");
    std::optional<std::u16string> dll = read_text(registry_, key, u"Dll");
    std::optional<std::u16string> prefix = read_text(registry_, key, u"Prefix");
    if (!dll || dll->empty()) return refuse(ERROR_BADKEY, key, "no usable Dll value");
    if (!prefix || !is_prefix(*prefix)) return refuse(ERROR_BADKEY, key, "no three-letter Prefix value");
    std::optional<uint32_t> index = read_dword(registry_, key, u"Index");
    // The name holds one digit, so Index must be 0 through 9.
    if (index && *index > 9) return refuse(ERROR_BADKEY, key, "Index is not a digit");

    auto device = std::make_shared<Device>();
    device->key = key;
    device->dll = *dll;
    {
        std::lock_guard lock(mutex_);
        auto taken = [&](const std::u16string &name) {
            for (const auto &[handle, d] : devices_)
                if (equal_nocase(d->name, name)) return true;
            return false;
        };
        // without an Index the first free one from 1 is taken
        for (uint32_t i = index.value_or(1); i <= (index ? *index : 9); ++i) {
            std::u16string name = *prefix + static_cast<char16_t>(u'0' + i) + u":";
            if (!taken(name)) {
                device->name = name;
                break;
            }
        }
        if (device->name.empty()) return refuse(ERROR_ALREADY_EXISTS, key, "the device name is taken");
        // the name is held for this activation while the driver starts
        device->handle = next_handle_;
        next_handle_ += 4;
        // The entry stays with ready false until Init succeeds, so open, list, deactivate,
        // shutdown and panel reports pass over it.
        devices_[device->handle] = device;
    }
    // Drops the reservation, and with it the name, on each failure that follows.
    auto forget = [&] {
        std::lock_guard lock(mutex_);
        devices_.erase(device->handle);
    };

    // a bare file name is one of \Windows, as the device's loader looks there first
    std::u16string dll_path = dll->find_first_of(u"\\/") == 0 ? *dll : u"\\Windows\\" + *dll;
    std::variant<HostFile, PathRefusal> found = look_up_device_path(root_, dll_path, &image_);
    if (const PathRefusal *refusal = std::get_if<PathRefusal>(&found)) {
        forget();
        // A hostile refusal keeps its own error; any other refusal is reported as a missing
        // module.
        if (refusal->hostile()) return refuse(refusal->win32_error(), key, "Dll value refused " + refusal->reason);
        return refuse(ERROR_MOD_NOT_FOUND, key, utf16_to_utf8(dll_path) + " does not exist");
    }
    const HostFile *file = &std::get<HostFile>(found);
    if (!file->exists) {
        forget();
        return refuse(ERROR_MOD_NOT_FOUND, key, utf16_to_utf8(dll_path) + " does not exist");
    }
    uint32_t error = 0;
    std::string reason;
    // Held until activate returns, past the point where ready is set, so an open that finds the
    // device ready at once waits for activation to end before calling the driver.
    std::unique_lock calls(device->calls);
    device->module = DriverModule::load(file->path, *prefix, &error, &reason);
    if (!device->module) {
        forget();
        return refuse(error, key, reason);
    }
    ::SetLastError(0);
    // Init gets the key's path; a context of 0 means it failed, and then the module is released
    // and the name freed.
    device->context = device->module->entries().init(ce::wide_ptr(key));
    if (device->context == 0) {
        device->module.reset();
        forget();
        record_call(pid, device->name, u"Init", false);
        return refuse(ERROR_GEN_FAILURE, key, utf16_to_utf8(*prefix) + "_Init returned 0");
    }
    record_call(pid, device->name, u"Init", true);
    {
        std::lock_guard lock(mutex_);
        // Set under mutex_ because every reader checks ready under it.
        device->ready = true;
    }
    log_line("activated " + utf16_to_utf8(device->name) + " from " + utf16_to_utf8(key));
    return {ERROR_SUCCESS, device->handle, device->name};
}

// The entry is erased together with clearing ready, so a second deactivate of the handle, or one
// of a device still activating, gives ERROR_INVALID_HANDLE.
uint32_t DeviceManager::deactivate(uint32_t handle, uint32_t pid) {
    if (faults_.active(u"device.deactivate")) return ERROR_GEN_FAILURE;
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(handle);
        if (it == devices_.end() || !it->second->ready) return ERROR_INVALID_HANDLE;
        device = it->second;
        device->ready = false;
        devices_.erase(it);
    }
    return remove(std::move(device), pid);
}

// Finds a ready device by name, ignoring case, and deactivates it by its handle.
uint32_t DeviceManager::deactivate(const std::u16string &name, uint32_t pid) {
    uint32_t handle = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto &[h, d] : devices_)
            if (d->ready && equal_nocase(d->name, name)) handle = h;
    }
    return handle ? deactivate(handle, pid) : static_cast<uint32_t>(ERROR_FILE_NOT_FOUND);
}

// Opens of the device stay in opens_ and keep it alive through their shared_ptr. Their later Close
// skips the driver, and IOControl gives ERROR_DEVICE_REMOVED.
uint32_t DeviceManager::remove(std::shared_ptr<Device> device, uint32_t pid) {
    // waits for the calls in flight; later calls on its open handles find it removed
    std::unique_lock calls(device->calls);
    device->removed = true;
    device->module->entries().deinit(device->context);
    device->module.reset();
    record_call(pid, device->name, u"Deinit", true);
    log_line("deactivated " + utf16_to_utf8(device->name));
    return ERROR_SUCCESS;
}

protocol::OpenDeviceReply DeviceManager::open(const std::u16string &name, uint32_t access, uint32_t share,
                                              uint32_t pid) {
    if (faults_.active(u"device.open")) return {ERROR_GEN_FAILURE, 0};
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mutex_);
        for (const auto &[h, d] : devices_)
            if (d->ready && equal_nocase(d->name, name)) device = d;
        if (!device) return {ERROR_FILE_NOT_FOUND, 0};
        for (const auto &[id, o] : opens_) {
            if (o.device != device) continue;
            // A new open must allow each existing open's access, and each existing share must
            // allow the new access.
            if (!allows(access, o.share) || !allows(o.access, share)) return {ERROR_SHARING_VIOLATION, 0};
        }
    }
    std::shared_lock calls(device->calls);
    if (device->removed) return {ERROR_FILE_NOT_FOUND, 0};
    ::SetLastError(0);
    DWORD driver_open = device->module->entries().open(device->context, access, share);
    record_call(pid, device->name, u"Open", driver_open != 0);
    if (driver_open == 0) {
        DWORD error = ::GetLastError();
        // A driver that fails without setting a last error is reported as ERROR_GEN_FAILURE.
        return {error ? error : static_cast<uint32_t>(ERROR_GEN_FAILURE), 0};
    }
    std::lock_guard lock(mutex_);
    // Open ids count up from next_open_.
    uint32_t id = next_open_++;
    opens_[id] = Open{device, driver_open, pid, access, share};
    return {ERROR_SUCCESS, id};
}

// After removal the driver's Close is neither called nor recorded.
void DeviceManager::close_open(const Open &open, const char16_t *entry) {
    std::shared_lock calls(open.device->calls);
    if (open.device->removed) return;
    open.device->module->entries().close(open.driver_open);
    record_call(open.pid, open.device->name, entry, true);
}

uint32_t DeviceManager::close(uint32_t open_id, uint32_t pid) {
    Open open;
    {
        std::lock_guard lock(mutex_);
        auto it = opens_.find(open_id);
        // An id belonging to another process counts as invalid, so a process closes only its own
        // opens.
        if (it == opens_.end() || it->second.pid != pid) return ERROR_INVALID_HANDLE;
        open = std::move(it->second);
        opens_.erase(it);
    }
    close_open(open, u"Close");
    return ERROR_SUCCESS;
}

// Matching opens are moved out under mutex_, and their drivers' Close runs outside it, recorded as
// CloseOnExit.
void DeviceManager::close_all(uint32_t pid) {
    std::vector<Open> closing;
    {
        std::lock_guard lock(mutex_);
        for (auto it = opens_.begin(); it != opens_.end();) {
            if (it->second.pid == pid) {
                closing.push_back(std::move(it->second));
                it = opens_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Open &open : closing) close_open(open, u"CloseOnExit");
    if (!closing.empty())
        log_line("closed " + std::to_string(closing.size()) + " device handle(s) of ended process " + std::to_string(pid));
}

protocol::DeviceIoControlReply DeviceManager::io_control(const protocol::DeviceIoControlRequest &request,
                                                         uint32_t pid) {
    protocol::DeviceIoControlReply reply;
    // The reply's buffer starts as a copy of the caller's, so the driver writes into a buffer of
    // the size asked for.
    reply.out = request.out;
    auto fail = [&](uint32_t error) {
        reply.result = 0;
        reply.error = error;
        return reply;
    };
    Open open;
    {
        std::lock_guard lock(mutex_);
        auto it = opens_.find(request.open_id);
        if (it == opens_.end() || it->second.pid != pid) return fail(ERROR_INVALID_HANDLE);
        open = it->second;
    }
    if (request.in.size() > protocol::kMaxIoBuffer || request.out.size() > protocol::kMaxIoBuffer)
        return fail(ERROR_INVALID_PARAMETER);
    if (faults_.active(u"driver.ioctl." + hex_code(request.code))) return fail(ERROR_GEN_FAILURE);

    std::shared_lock calls(open.device->calls);
    if (open.device->removed) return fail(ERROR_DEVICE_REMOVED);
    // Copied because the driver takes a non-const input pointer.
    protocol::Bytes in = request.in;
    DWORD returned = 0;
    ::SetLastError(0);
    BOOL result = open.device->module->entries().io_control(
        open.driver_open, request.code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
        reply.out.empty() ? nullptr : reply.out.data(), static_cast<DWORD>(reply.out.size()), &returned);
    reply.result = result ? 1 : 0;
    reply.error = result ? 0 : ::GetLastError();
    reply.returned = returned;
    record({pid, open.device->name, u"IOControl", request.code, request.in, static_cast<uint32_t>(request.out.size()), reply.out,
            reply.result, 0});
    return reply;
}

// Works on a snapshot of ready devices taken under mutex_, and skips drivers without a
// panel_report entry. The result counts the drivers that got the report, which is 0 when none has
// the entry.
uint32_t DeviceManager::panel_report(bool down, int32_t raw_x, int32_t raw_y) {
    std::vector<std::shared_ptr<Device>> devices;
    {
        std::lock_guard lock(mutex_);
        for (const auto &[h, d] : devices_)
            if (d->ready) devices.push_back(d);
    }
    uint32_t delivered = 0;
    for (const auto &device : devices) {
        std::shared_lock calls(device->calls);
        if (device->removed || !device->module->entries().panel_report) continue;
        device->module->entries().panel_report(device->context, down ? TRUE : FALSE, raw_x, raw_y);
        ++delivered;
    }
    return delivered;
}

std::vector<protocol::DeviceRecord> DeviceManager::list() const {
    std::lock_guard lock(mutex_);
    std::vector<protocol::DeviceRecord> out;
    for (const auto &[handle, device] : devices_) {
        if (!device->ready) continue;
        uint32_t opens = 0;
        // Counts the opens that point at this device.
        for (const auto &[id, o] : opens_) opens += o.device == device;
        out.push_back({handle, device->name, device->key, device->dll, opens});
    }
    return out;
}

void DeviceManager::record(protocol::DriverLogRecord entry) { log_.add(std::move(entry)); }

void DeviceManager::record_call(uint32_t pid, const std::u16string &device, const char16_t *entry, bool result) {
    record({pid, device, entry, 0, {}, 0, {}, result ? 1u : 0u, 0});
}

// An estimate of a record's memory: the struct itself plus its texts and byte previews.
size_t RequestLog::cost(const protocol::DriverLogRecord &record) {
    return sizeof record + (record.device.size() + record.entry.size()) * sizeof(char16_t) + record.in.size() +
           record.out.size();
}

void RequestLog::add(protocol::DriverLogRecord record) {
    // Keeps the full input length before the input is cut to the preview size.
    record.in_size = static_cast<uint32_t>(record.in.size());
    if (record.in.size() > protocol::kLogPreviewBytes) record.in.resize(protocol::kLogPreviewBytes);
    if (record.out.size() > protocol::kLogPreviewBytes) record.out.resize(protocol::kLogPreviewBytes);
    record.in.shrink_to_fit();
    record.out.shrink_to_fit();
    size_t bytes = cost(record);
    std::lock_guard lock(mutex_);
    // The oldest records go first until the new one fits. A record larger than the whole budget is
    // still kept once the queue is empty.
    while (!records_.empty() && bytes_ + bytes > kBudgetBytes) {
        bytes_ -= cost(records_.front());
        records_.pop_front();
        ++dropped_;
    }
    bytes_ += bytes;
    records_.push_back(std::move(record));
}

protocol::DriverLogReply RequestLog::read(bool clear) {
    std::lock_guard lock(mutex_);
    // Returns a copy of every record and the number dropped; clear then empties the log and resets
    // both counts.
    protocol::DriverLogReply reply{{records_.begin(), records_.end()}, dropped_};
    if (clear) {
        records_.clear();
        bytes_ = 0;
        dropped_ = 0;
    }
    return reply;
}

void DeviceManager::shutdown() {
    std::vector<std::shared_ptr<Device>> devices;
    {
        std::lock_guard lock(mutex_);
        // Only ready devices are taken; one still activating stays in devices_ and gets no Deinit
        // here. Each taken device is removed with pid 0.
        for (auto it = devices_.begin(); it != devices_.end();) {
            if (it->second->ready) {
                devices.push_back(it->second);
                it = devices_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &device : devices) remove(device, 0);
}

}  // namespace ce::server
