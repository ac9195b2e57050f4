// The device server's protocol: every request a client can send, declared once.
//
// A frame on the socket is a FrameHeader followed by `size` bytes of payload. A request's payload
// is its record's fields in the order its visit() names them; the reply comes back in a frame of
// the same type. Integers are little-endian; texts and byte strings are a u32 length followed by
// their units; lists are a u32 count followed by their records. A payload must be consumed exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ce::protocol {

// One line per request: the name of its record types (NameRequest, NameReply) and of its handler.
#define CE_PROTOCOL_REQUESTS(X) \
    X(Hello)                    \
    X(ExitProcess)              \
    X(CreateProcess)            \
    X(WaitProcess)              \
    X(ListProcesses)            \
    X(Halt)                     \
    X(RegCreateKey)             \
    X(RegOpenKey)               \
    X(RegSetValue)              \
    X(RegQueryValue)            \
    X(RegDeleteValue)           \
    X(RegDeleteKey)             \
    X(RegListValues)            \
    X(RegExport)                \
    X(RegImport)                \
    X(ScreenInfo)               \
    X(PointerInput)             \
    X(GetPointer)               \
    X(Touch)                    \
    X(ActivateDevice)           \
    X(DeactivateDevice)         \
    X(ListDevices)              \
    X(OpenDevice)               \
    X(CloseDevice)              \
    X(DeviceIoControl)          \
    X(OpenFile)                 \
    X(CloseFile)                \
    X(DriverLog)                \
    X(Fault)                    \
    X(CreateWindow)             \
    X(DestroyWindow)            \
    X(SetWindowState)           \
    X(SetForeground)            \
    X(FindWindow)               \
    X(ListWindows)              \
    X(PostToWindow)             \
    X(SetCapture)               \
    X(ShowCursor)               \
    X(Click)                    \
    X(Key)                      \
    X(TypeText)                 \
    X(SetClipboardText)         \
    X(GetClipboardText)         \
    X(Finger)                   \
    X(Glyphs)                   \
    X(RegEnumKey)               \
    X(RegEnumValue)             \
    X(RegQueryInfoKey)          \
    X(RegFlushKey)

enum class RequestType : uint16_t {
#define CE_PROTOCOL_ENUM(name) name,
    CE_PROTOCOL_REQUESTS(CE_PROTOCOL_ENUM)
#undef CE_PROTOCOL_ENUM
        Count
};

struct FrameHeader {
    uint32_t size;
    uint16_t type;
    uint16_t reserved;
};
static_assert(sizeof(FrameHeader) == 8);

// Larger frames are refused; the largest honest one is a registry export.
constexpr uint32_t kMaxPayload = 16u << 20;

using Bytes = std::vector<uint8_t>;

// ---- processes ----

// Sent first on every connection: what the connecting process is. The server learns its pid
// from the socket itself. The reply names the faults set now, for the calls a program makes on
// its own (event, thread, window and surface creation), and the screen's size, fixed for a boot.
struct HelloReply {
    std::vector<std::u16string> faults;
    uint32_t screen_width = 0;
    uint32_t screen_height = 0;
    template <class V> void visit(V &v) { v(faults), v(screen_width), v(screen_height); }
};
// The longest program name a Hello may give, MAX_PATH as for a module's path; a longer one is refused.
constexpr uint32_t kMaxProgramName = 260;
struct HelloRequest {
    using Reply = HelloReply;
    static constexpr RequestType type = RequestType::Hello;
    std::u16string program;  // device path of the program file, or the tool's name
    uint32_t is_tool = 0;    // cedev and tests: not a process of the device
    // The connection becomes the process's event stream: after the reply, the server writes
    // EventRecord frames (type Event) to it whenever input, exposure or a message is for the process.
    uint32_t event_stream = 0;
    template <class V> void visit(V &v) { v(program), v(is_tool), v(event_stream); }
};

// The process is ending with this code; the reply tells it the server has recorded it.
struct ExitProcessReply {
    template <class V> void visit(V &) {}
};
struct ExitProcessRequest {
    using Reply = ExitProcessReply;
    static constexpr RequestType type = RequestType::ExitProcess;
    uint32_t exit_code = 0;
    template <class V> void visit(V &v) { v(exit_code); }
};

// Starts a program file of the device. The frame carries the caller's stdin, stdout and stderr
// as SCM_RIGHTS descriptors, which the new process inherits.
struct CreateProcessReply {
    uint32_t error = 0;
    uint32_t pid = 0;
    template <class V> void visit(V &v) { v(error), v(pid); }
};
struct CreateProcessRequest {
    using Reply = CreateProcessReply;
    static constexpr RequestType type = RequestType::CreateProcess;
    std::u16string path;          // device path, e.g. \Windows\NrvusbCalib.exe
    std::u16string command_line;  // what the program's WinMain receives
    template <class V> void visit(V &v) { v(path), v(command_line); }
};

// Waits up to timeout_ms (0xFFFFFFFF: no limit) for a process of the device to end.
struct WaitProcessReply {
    uint32_t error = 0;   // ERROR_SUCCESS, WAIT_TIMEOUT or ERROR_INVALID_PARAMETER (unknown pid)
    uint32_t exit_code = 0;
    template <class V> void visit(V &v) { v(error), v(exit_code); }
};
struct WaitProcessRequest {
    using Reply = WaitProcessReply;
    static constexpr RequestType type = RequestType::WaitProcess;
    uint32_t pid = 0;
    uint32_t timeout_ms = 0;
    template <class V> void visit(V &v) { v(pid), v(timeout_ms); }
};

struct ProcessRecord {
    uint32_t pid = 0;
    std::u16string program;
    uint32_t running = 0;
    uint32_t exit_code = 0;
    uint64_t started_ms = 0;  // milliseconds since the device booted
    template <class V> void visit(V &v) { v(pid), v(program), v(running), v(exit_code), v(started_ms); }
};
struct ListProcessesReply {
    std::vector<ProcessRecord> processes;
    uint64_t uptime_ms = 0;
    uint64_t forgotten = 0;  // ended processes let go, the oldest first, to keep the history bounded
    template <class V> void visit(V &v) { v(processes), v(uptime_ms), v(forgotten); }
};
struct ListProcessesRequest {
    using Reply = ListProcessesReply;
    static constexpr RequestType type = RequestType::ListProcesses;
    template <class V> void visit(V &) {}
};

// Stops the device: its programs are ended, the server exits after replying.
struct HaltReply {
    template <class V> void visit(V &) {}
};
struct HaltRequest {
    using Reply = HaltReply;
    static constexpr RequestType type = RequestType::Halt;
    template <class V> void visit(V &) {}
};

// ---- registry: a key is named by its root (HKEY_* value) and its path below the root ----
// A program's open key also sends the key's id (registry::KeyId) it was given when it opened it: a key
// deleted since, or deleted and created again by the same name, is then answered ERROR_KEY_DELETED.
// Id 0 (a root, or cedev naming a key by its path) asks for whatever key the path names.
// Create, open and delete name the key by a subkey below the key given.

struct RegCreateKeyReply {
    uint32_t error = 0;
    uint32_t disposition = 0;  // REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY
    uint64_t key = 0;          // the id of the key created or opened
    std::u16string path = {};  // its path, every level in its stored case
    template <class V> void visit(V &v) { v(error), v(disposition), v(key), v(path); }
};
struct RegCreateKeyRequest {
    using Reply = RegCreateKeyReply;
    static constexpr RequestType type = RequestType::RegCreateKey;
    uint32_t root = 0;
    std::u16string path;
    uint64_t key = 0;
    std::u16string subkey = {};
    template <class V> void visit(V &v) { v(root), v(path), v(key), v(subkey); }
};

struct RegOpenKeyReply {
    uint32_t error = 0;
    uint64_t key = 0;
    std::u16string path = {};
    template <class V> void visit(V &v) { v(error), v(key), v(path); }
};
struct RegOpenKeyRequest {
    using Reply = RegOpenKeyReply;
    static constexpr RequestType type = RequestType::RegOpenKey;
    uint32_t root = 0;
    std::u16string path;
    uint64_t key = 0;
    std::u16string subkey = {};
    template <class V> void visit(V &v) { v(root), v(path), v(key), v(subkey); }
};

struct RegSetValueReply {
    uint32_t error = 0;
    template <class V> void visit(V &v) { v(error); }
};
struct RegSetValueRequest {
    using Reply = RegSetValueReply;
    static constexpr RequestType type = RequestType::RegSetValue;
    uint32_t root = 0;
    std::u16string path;
    std::u16string name;
    uint32_t value_type = 0;
    Bytes data;
    uint64_t key = 0;
    template <class V> void visit(V &v) { v(root), v(path), v(name), v(value_type), v(data), v(key); }
};

struct RegQueryValueReply {
    uint32_t error = 0;
    uint32_t value_type = 0;
    Bytes data;
    template <class V> void visit(V &v) { v(error), v(value_type), v(data); }
};
struct RegQueryValueRequest {
    using Reply = RegQueryValueReply;
    static constexpr RequestType type = RequestType::RegQueryValue;
    uint32_t root = 0;
    std::u16string path;
    std::u16string name;
    uint64_t key = 0;
    template <class V> void visit(V &v) { v(root), v(path), v(name), v(key); }
};

struct RegDeleteValueReply {
    uint32_t error = 0;
    template <class V> void visit(V &v) { v(error); }
};
struct RegDeleteValueRequest {
    using Reply = RegDeleteValueReply;
    static constexpr RequestType type = RequestType::RegDeleteValue;
    uint32_t root = 0;
    std::u16string path;
    std::u16string name;
    uint64_t key = 0;
    template <class V> void visit(V &v) { v(root), v(path), v(name), v(key); }
};

struct RegDeleteKeyReply {
    uint32_t error = 0;
    template <class V> void visit(V &v) { v(error); }
};
struct RegDeleteKeyRequest {
    using Reply = RegDeleteKeyReply;
    static constexpr RequestType type = RequestType::RegDeleteKey;
    uint32_t root = 0;
    std::u16string path;
    uint64_t key = 0;
    std::u16string subkey = {};
    template <class V> void visit(V &v) { v(root), v(path), v(key), v(subkey); }
};

struct RegValueRecord {
    std::u16string name;
    uint32_t value_type = 0;
    Bytes data;
    template <class V> void visit(V &v) { v(name), v(value_type), v(data); }
};
struct RegListValuesReply {
    uint32_t error = 0;
    std::vector<RegValueRecord> values;
    template <class V> void visit(V &v) { v(error), v(values); }
};
struct RegListValuesRequest {
    using Reply = RegListValuesReply;
    static constexpr RequestType type = RequestType::RegListValues;
    uint32_t root = 0;
    std::u16string path;
    uint64_t key = 0;
    template <class V> void visit(V &v) { v(root), v(path), v(key); }
};

// One subkey or value of a key by its index in the listing's order; ERROR_NO_MORE_ITEMS past the last.
struct RegEnumKeyReply {
    uint32_t error = 0;
    std::u16string name = {};
    template <class V> void visit(V &v) { v(error), v(name); }
};
struct RegEnumKeyRequest {
    using Reply = RegEnumKeyReply;
    static constexpr RequestType type = RequestType::RegEnumKey;
    uint32_t root = 0;
    std::u16string path;
    uint64_t key = 0;
    uint32_t index = 0;
    template <class V> void visit(V &v) { v(root), v(path), v(key), v(index); }
};

struct RegEnumValueReply {
    uint32_t error = 0;
    std::u16string name = {};
    uint32_t value_type = 0;
    Bytes data = {};
    template <class V> void visit(V &v) { v(error), v(name), v(value_type), v(data); }
};
struct RegEnumValueRequest {
    using Reply = RegEnumValueReply;
    static constexpr RequestType type = RequestType::RegEnumValue;
    uint32_t root = 0;
    std::u16string path;
    uint64_t key = 0;
    uint32_t index = 0;
    template <class V> void visit(V &v) { v(root), v(path), v(key), v(index); }
};

// How many subkeys and values a key holds and their longest names (in characters, without the
// terminating zero) and data (in bytes).
struct RegQueryInfoKeyReply {
    uint32_t error = 0;
    uint32_t subkeys = 0;
    uint32_t max_subkey_length = 0;
    uint32_t values = 0;
    uint32_t max_value_name_length = 0;
    uint32_t max_value_bytes = 0;
    template <class V> void visit(V &v) {
        v(error), v(subkeys), v(max_subkey_length), v(values), v(max_value_name_length), v(max_value_bytes);
    }
};
struct RegQueryInfoKeyRequest {
    using Reply = RegQueryInfoKeyReply;
    static constexpr RequestType type = RequestType::RegQueryInfoKey;
    uint32_t root = 0;
    std::u16string path;
    uint64_t key = 0;
    template <class V> void visit(V &v) { v(root), v(path), v(key); }
};

// Every change is on disk before its reply: a flush only answers whether the key is still there.
struct RegFlushKeyReply {
    uint32_t error = 0;
    template <class V> void visit(V &v) { v(error); }
};
struct RegFlushKeyRequest {
    using Reply = RegFlushKeyReply;
    static constexpr RequestType type = RequestType::RegFlushKey;
    uint32_t root = 0;
    std::u16string path;
    uint64_t key = 0;
    template <class V> void visit(V &v) { v(root), v(path), v(key); }
};

// The hive, or one key and its subkeys (root 0: everything), as .reg text in UTF-8.
struct RegExportReply {
    uint32_t error = 0;
    std::string text;
    template <class V> void visit(V &v) { v(error), v(text); }
};
struct RegExportRequest {
    using Reply = RegExportReply;
    static constexpr RequestType type = RequestType::RegExport;
    uint32_t root = 0;
    std::u16string path;
    template <class V> void visit(V &v) { v(root), v(path); }
};

// Merges a .reg file's bytes into the registry, all or nothing.
struct RegImportReply {
    uint32_t error = 0;
    uint32_t line = 0;    // where parsing failed
    std::string reason;
    template <class V> void visit(V &v) { v(error), v(line), v(reason); }
};
struct RegImportRequest {
    using Reply = RegImportReply;
    static constexpr RequestType type = RequestType::RegImport;
    std::string file_bytes;
    template <class V> void visit(V &v) { v(file_bytes); }
};

// ---- screen and input ----

struct ScreenInfoReply {
    uint32_t width = 0;
    uint32_t height = 0;
    template <class V> void visit(V &v) { v(width), v(height); }
};
struct ScreenInfoRequest {
    using Reply = ScreenInfoReply;
    static constexpr RequestType type = RequestType::ScreenInfo;
    template <class V> void visit(V &) {}
};

// What a pointer driver reports (mouse_event): MOUSEEVENTF_* flags, absolute 0..65535 coordinates.
struct PointerInputReply {
    template <class V> void visit(V &) {}
};
struct PointerInputRequest {
    using Reply = PointerInputReply;
    static constexpr RequestType type = RequestType::PointerInput;
    uint32_t flags = 0;
    uint32_t dx = 0;
    uint32_t dy = 0;
    template <class V> void visit(V &v) { v(flags), v(dx), v(dy); }
};

struct GetPointerReply {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t down = 0;     // the left button
    uint32_t moves = 0;    // pointer reports so far, so a test can tell a new one from an old one
    uint32_t visible = 1;  // the foreground program's cursor show count is not negative
    template <class V> void visit(V &v) { v(x), v(y), v(down), v(moves), v(visible); }
};
struct GetPointerRequest {
    using Reply = GetPointerReply;
    static constexpr RequestType type = RequestType::GetPointer;
    template <class V> void visit(V &) {}
};

// A finger on the panel at a screen point, lifted after hold_ms.
struct TouchReply {
    uint32_t raw_x = 0;  // the raw point the panel produced (signed, as sent to the driver)
    uint32_t raw_y = 0;
    uint32_t drivers = 0;  // how many drivers received it
    template <class V> void visit(V &v) { v(raw_x), v(raw_y), v(drivers); }
};
struct TouchRequest {
    using Reply = TouchReply;
    static constexpr RequestType type = RequestType::Touch;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t hold_ms = 0;
    template <class V> void visit(V &v) { v(x), v(y), v(hold_ms); }
};

// One sample of a finger that stays on the panel across requests, as a person's drag: down while
// it touches (the first after a lift is the pen-down, later ones are moves), then one up where
// it lifts. Points off the screen are taken at its nearest edge.
struct FingerReply {
    uint32_t raw_x = 0;  // as in TouchReply
    uint32_t raw_y = 0;
    uint32_t drivers = 0;
    template <class V> void visit(V &v) { v(raw_x), v(raw_y), v(drivers); }
};
struct FingerRequest {
    using Reply = FingerReply;
    static constexpr RequestType type = RequestType::Finger;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t down = 0;
    template <class V> void visit(V &v) { v(x), v(y), v(down); }
};

// ---- device manager ----

// Loads the stream driver that a key under HKEY_LOCAL_MACHINE names.
struct ActivateDeviceReply {
    uint32_t error = 0;
    uint32_t handle = 0;  // for DeactivateDevice
    std::u16string name;  // e.g. NRV1:
    template <class V> void visit(V &v) { v(error), v(handle), v(name); }
};
struct ActivateDeviceRequest {
    using Reply = ActivateDeviceReply;
    static constexpr RequestType type = RequestType::ActivateDevice;
    std::u16string key;
    template <class V> void visit(V &v) { v(key); }
};

// By handle, or by device name when name is not empty.
struct DeactivateDeviceReply {
    uint32_t error = 0;
    template <class V> void visit(V &v) { v(error); }
};
struct DeactivateDeviceRequest {
    using Reply = DeactivateDeviceReply;
    static constexpr RequestType type = RequestType::DeactivateDevice;
    uint32_t handle = 0;
    std::u16string name;
    template <class V> void visit(V &v) { v(handle), v(name); }
};

struct DeviceRecord {
    uint32_t handle = 0;
    std::u16string name;
    std::u16string key;
    std::u16string dll;
    uint32_t opens = 0;
    template <class V> void visit(V &v) { v(handle), v(name), v(key), v(dll), v(opens); }
};
struct ListDevicesReply {
    std::vector<DeviceRecord> devices;
    template <class V> void visit(V &v) { v(devices); }
};
struct ListDevicesRequest {
    using Reply = ListDevicesReply;
    static constexpr RequestType type = RequestType::ListDevices;
    template <class V> void visit(V &) {}
};

// An open handle on an active device; it belongs to the calling process.
struct OpenDeviceReply {
    uint32_t error = 0;
    uint32_t open_id = 0;
    template <class V> void visit(V &v) { v(error), v(open_id); }
};
struct OpenDeviceRequest {
    using Reply = OpenDeviceReply;
    static constexpr RequestType type = RequestType::OpenDevice;
    std::u16string name;
    uint32_t access = 0;
    uint32_t share = 0;
    template <class V> void visit(V &v) { v(name), v(access), v(share); }
};

struct CloseDeviceReply {
    uint32_t error = 0;
    template <class V> void visit(V &v) { v(error); }
};
struct CloseDeviceRequest {
    using Reply = CloseDeviceReply;
    static constexpr RequestType type = RequestType::CloseDevice;
    uint32_t open_id = 0;
    template <class V> void visit(V &v) { v(open_id); }
};

// Buffers beyond this are refused, as the device's I/O manager would.
constexpr uint32_t kMaxIoBuffer = 64u << 10;

// The driver works on the caller's buffers as they are: the output buffer goes with the request
// and comes back as the driver left it, so a driver that writes nothing leaves it unchanged.
struct DeviceIoControlReply {
    uint32_t result = 0;  // the driver's BOOL
    uint32_t error = 0;   // its last error when result is 0
    uint32_t returned = 0;
    Bytes out;
    template <class V> void visit(V &v) { v(result), v(error), v(returned), v(out); }
};
struct DeviceIoControlRequest {
    using Reply = DeviceIoControlReply;
    static constexpr RequestType type = RequestType::DeviceIoControl;
    uint32_t open_id = 0;
    uint32_t code = 0;
    Bytes in;
    Bytes out;
    template <class V> void visit(V &v) { v(open_id), v(code), v(in), v(out); }
};

// The log keeps a request's buffers up to this many bytes, enough for every record the touch driver takes.
constexpr uint32_t kLogPreviewBytes = 256;

// One call of the device manager into a driver. entry: Init, Open, IOControl, Close (a CloseHandle),
// CloseOnExit (a handle its ended process still held) or Deinit; code, in and out only for IOControl.
struct DriverLogRecord {
    uint32_t pid = 0;
    std::u16string device;
    std::u16string entry;
    uint32_t code = 0;
    Bytes in;
    uint32_t out_size = 0;
    Bytes out;
    uint32_t result = 0;
    uint32_t in_size = 0;  // in and out keep at most kLogPreviewBytes of what was sent and returned
    template <class V> void visit(V &v) {
        v(pid), v(device), v(entry), v(code), v(in), v(out_size), v(out), v(result), v(in_size);
    }
};
struct DriverLogReply {
    std::vector<DriverLogRecord> records;
    uint64_t dropped = 0;  // the oldest records let go to keep the log within its bound, since the last clear
    template <class V> void visit(V &v) { v(records), v(dropped); }
};
struct DriverLogRequest {
    using Reply = DriverLogReply;
    static constexpr RequestType type = RequestType::DriverLog;
    uint32_t clear = 0;  // empty the log after reading it
    template <class V> void visit(V &v) { v(clear); }
};

// Makes a named platform call fail on demand. action: 0 list, 1 set, 2 clear one, 3 clear all.
struct FaultReply {
    uint32_t error = 0;
    std::vector<std::u16string> active;
    template <class V> void visit(V &v) { v(error), v(active); }
};
struct FaultRequest {
    using Reply = FaultReply;
    static constexpr RequestType type = RequestType::Fault;
    uint32_t action = 0;
    std::u16string name;
    template <class V> void visit(V &v) { v(action), v(name); }
};

// ---- files ----

// A file of the device's file system opened by device path; the open belongs to the calling process
// and holds the file under its share mode until it is closed or the process ends.
struct OpenFileReply {
    uint32_t error = 0;
    uint32_t open_id = 0;
    template <class V> void visit(V &v) { v(error), v(open_id); }
};
struct OpenFileRequest {
    using Reply = OpenFileReply;
    static constexpr RequestType type = RequestType::OpenFile;
    std::u16string path;
    uint32_t access = 0;
    uint32_t share = 0;
    uint32_t disposition = 0;
    template <class V> void visit(V &v) { v(path), v(access), v(share), v(disposition); }
};

struct CloseFileReply {
    uint32_t error = 0;
    template <class V> void visit(V &v) { v(error); }
};
struct CloseFileRequest {
    using Reply = CloseFileReply;
    static constexpr RequestType type = RequestType::CloseFile;
    uint32_t open_id = 0;
    template <class V> void visit(V &v) { v(open_id); }
};

// ---- windows ----

constexpr uint16_t kEventFrameType = 0xE000;

enum class EventKind : uint32_t {
    Message = 1,  // a message for a window: input, or posted by another process
    Expose = 2,   // part of a window became visible: rects (screen coordinates) need painting
};
// The message of the window that the server brought to the foreground when another program's window
// was hidden or went: its thread activates it and gives it the focus (a value no program uses).
constexpr uint32_t kActivateMessage = 0x03FF;
struct EventRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    template <class V> void visit(V &v) {
        v(reinterpret_cast<uint32_t &>(left)), v(reinterpret_cast<uint32_t &>(top)),
            v(reinterpret_cast<uint32_t &>(right)), v(reinterpret_cast<uint32_t &>(bottom));
    }
};
struct EventRecord {
    uint32_t kind = 0;
    uint32_t hwnd = 0;
    uint32_t message = 0;
    uint64_t wparam = 0;
    uint64_t lparam = 0;
    std::vector<EventRect> rects;
    template <class V> void visit(V &v) { v(kind), v(hwnd), v(message), v(wparam), v(lparam), v(rects); }
};

// Every window of every program is known to the server: top-level ones for z-order, focus and
// input, child ones so that input finds the control under a point and tools can list them.
struct WindowState {
    uint32_t parent = 0;  // 0 for a top-level window
    uint32_t owner = 0;
    uint32_t thread = 0;
    std::u16string class_name;
    std::u16string text;
    uint32_t style = 0;
    uint32_t ex_style = 0;
    uint32_t id = 0;
    EventRect rect;    // window rectangle on the screen
    EventRect client;  // client area on the screen
    uint32_t visible = 0;  // WS_VISIBLE of the window itself
    uint32_t enabled = 1;
    template <class V> void visit(V &v) {
        v(parent), v(owner), v(thread), v(class_name), v(text), v(style), v(ex_style), v(id);
        rect.visit(v), client.visit(v), v(visible), v(enabled);
    }
};

struct CreateWindowReply {
    uint32_t error = 0;
    uint32_t hwnd = 0;
    template <class V> void visit(V &v) { v(error), v(hwnd); }
};
struct CreateWindowRequest {
    using Reply = CreateWindowReply;
    static constexpr RequestType type = RequestType::CreateWindow;
    WindowState state;
    template <class V> void visit(V &v) { state.visit(v); }
};

struct DestroyWindowReply {
    template <class V> void visit(V &) {}
};
struct DestroyWindowRequest {
    using Reply = DestroyWindowReply;
    static constexpr RequestType type = RequestType::DestroyWindow;
    uint32_t hwnd = 0;  // with every window below it
    template <class V> void visit(V &v) { v(hwnd); }
};

// The window's new state. activate: a top-level window shown by this call comes to the front.
// What of the window itself the change exposed comes back in the reply rather than as an event,
// so the caller can paint it at once.
struct SetWindowStateReply {
    uint32_t error = 0;
    std::vector<EventRect> exposed;
    template <class V> void visit(V &v) { v(error), v(exposed); }
};
struct SetWindowStateRequest {
    using Reply = SetWindowStateReply;
    static constexpr RequestType type = RequestType::SetWindowState;
    uint32_t hwnd = 0;
    WindowState state;
    uint32_t activate = 0;
    template <class V> void visit(V &v) { v(hwnd), state.visit(v), v(activate); }
};

struct SetForegroundReply {
    uint32_t error = 0;
    template <class V> void visit(V &v) { v(error); }
};
struct SetForegroundRequest {
    using Reply = SetForegroundReply;
    static constexpr RequestType type = RequestType::SetForeground;
    uint32_t hwnd = 0;
    template <class V> void visit(V &v) { v(hwnd); }
};

// A top-level window by class and title; a field given as absent matches any.
struct FindWindowReply {
    uint32_t hwnd = 0;
    template <class V> void visit(V &v) { v(hwnd); }
};
struct FindWindowRequest {
    using Reply = FindWindowReply;
    static constexpr RequestType type = RequestType::FindWindow;
    uint32_t has_class = 0;
    std::u16string class_name;
    uint32_t has_title = 0;
    std::u16string title;
    template <class V> void visit(V &v) { v(has_class), v(class_name), v(has_title), v(title); }
};

struct WindowListing {
    uint32_t hwnd = 0;
    uint32_t pid = 0;
    WindowState state;
    uint32_t topmost = 0;
    uint32_t foreground = 0;
    uint32_t depth = 0;  // 0 for a top-level window, then its children in order below it
    template <class V> void visit(V &v) { v(hwnd), v(pid), state.visit(v), v(topmost), v(foreground), v(depth); }
};
// Top-level windows in z-order, top first, each followed by its child windows. A listing larger
// than a frame ends where it would overflow; unlisted counts the windows left out.
struct ListWindowsReply {
    std::vector<WindowListing> windows;
    uint32_t unlisted = 0;
    template <class V> void visit(V &v) { v(windows), v(unlisted); }
};
struct ListWindowsRequest {
    using Reply = ListWindowsReply;
    static constexpr RequestType type = RequestType::ListWindows;
    template <class V> void visit(V &) {}
};

// PostMessage to a window of another process.
struct PostToWindowReply {
    uint32_t error = 0;
    template <class V> void visit(V &v) { v(error); }
};
struct PostToWindowRequest {
    using Reply = PostToWindowReply;
    static constexpr RequestType type = RequestType::PostToWindow;
    uint32_t hwnd = 0;
    uint32_t message = 0;
    uint64_t wparam = 0;
    uint64_t lparam = 0;
    template <class V> void visit(V &v) { v(hwnd), v(message), v(wparam), v(lparam); }
};

// The window that gets the pointer's messages whatever the point (0: none).
struct SetCaptureReply {
    uint32_t previous = 0;
    template <class V> void visit(V &v) { v(previous); }
};
struct SetCaptureRequest {
    using Reply = SetCaptureReply;
    static constexpr RequestType type = RequestType::SetCapture;
    uint32_t hwnd = 0;
    template <class V> void visit(V &v) { v(hwnd); }
};

// The process's cursor show count; the pointer is drawn while the foreground process's is >= 0.
struct ShowCursorReply {
    int32_t count = 0;
    template <class V> void visit(V &v) { v(reinterpret_cast<uint32_t &>(count)); }
};
struct ShowCursorRequest {
    using Reply = ShowCursorReply;
    static constexpr RequestType type = RequestType::ShowCursor;
    uint32_t show = 0;
    template <class V> void visit(V &v) { v(show); }
};

// A mouse click (down, then up) at a screen point, without the touch panel.
struct ClickReply {
    uint32_t hwnd = 0;  // the window that got it, 0 for none
    template <class V> void visit(V &v) { v(hwnd); }
};
struct ClickRequest {
    using Reply = ClickReply;
    static constexpr RequestType type = RequestType::Click;
    uint32_t x = 0;
    uint32_t y = 0;
    template <class V> void visit(V &v) { v(x), v(y); }
};

// A key to the foreground window: down, up, or both.
struct KeyReply {
    uint32_t hwnd = 0;
    template <class V> void visit(V &v) { v(hwnd); }
};
struct KeyRequest {
    using Reply = KeyReply;
    static constexpr RequestType type = RequestType::Key;
    uint32_t vk = 0;
    uint32_t down = 1;
    uint32_t up = 1;
    template <class V> void visit(V &v) { v(vk), v(down), v(up); }
};

// Characters to the foreground window as WM_CHAR.
struct TypeTextReply {
    uint32_t hwnd = 0;
    template <class V> void visit(V &v) { v(hwnd); }
};
struct TypeTextRequest {
    using Reply = TypeTextReply;
    static constexpr RequestType type = RequestType::TypeText;
    std::u16string text;
    template <class V> void visit(V &v) { v(text); }
};

// ---- clipboard ----

// The device's clipboard text, kept by the server while the device runs. A text longer than the
// clipboard holds is refused with ERROR_INVALID_PARAMETER, and the clipboard keeps what it had.
struct SetClipboardTextReply {
    uint32_t error = 0;
    template <class V> void visit(V &v) { v(error); }
};
struct SetClipboardTextRequest {
    using Reply = SetClipboardTextReply;
    static constexpr RequestType type = RequestType::SetClipboardText;
    std::u16string text;
    template <class V> void visit(V &v) { v(text); }
};

struct GetClipboardTextReply {
    std::u16string text;  // empty when nothing was put there since the device booted
    template <class V> void visit(V &v) { v(text); }
};
struct GetClipboardTextRequest {
    using Reply = GetClipboardTextReply;
    static constexpr RequestType type = RequestType::GetClipboardText;
    template <class V> void visit(V &) {}
};

// ---- text ----

// The glyphs of the device's font at one style, rendered by the server once for every program.
// A request names at most kMaxGlyphsPerRequest code points at an em of 1..kMaxGlyphPpem pixels,
// else it is refused with ERROR_INVALID_PARAMETER. The reply holds the glyphs of the first code
// points in order, as many as kGlyphReplyBudget bytes of coverage allow and at least one, so that
// the largest glyphs stay within a frame; the client asks again for the rest. A request without
// code points asks for the face's units only. With no font on the machine the error is
// ERROR_FILE_NOT_FOUND and reason says what to install.
constexpr uint32_t kMaxGlyphsPerRequest = 512;
constexpr uint32_t kMaxGlyphPpem = 2048;
constexpr uint32_t kGlyphReplyBudget = 4u << 20;

struct FaceUnitsRecord {
    uint32_t units_per_em = 0;
    uint32_t ascender = 0;
    uint32_t descender = 0;
    uint32_t max_advance = 0;
    uint32_t underline_position = 0;
    uint32_t underline_thickness = 0;
    template <class V> void visit(V &v) {
        v(units_per_em), v(ascender), v(descender), v(max_advance), v(underline_position), v(underline_thickness);
    }
};
struct GlyphRecord {
    int32_t left = 0;
    int32_t top = 0;
    uint32_t width = 0;
    uint32_t rows = 0;
    int32_t advance = 0;
    uint32_t missing = 0;
    Bytes coverage;  // width * rows
    template <class V> void visit(V &v) {
        v(reinterpret_cast<uint32_t &>(left)), v(reinterpret_cast<uint32_t &>(top)), v(width), v(rows),
            v(reinterpret_cast<uint32_t &>(advance)), v(missing), v(coverage);
    }
};
struct GlyphsReply {
    uint32_t error = 0;
    std::string reason;
    FaceUnitsRecord units;
    std::vector<GlyphRecord> glyphs;
    template <class V> void visit(V &v) { v(error), v(reason), units.visit(v), v(glyphs); }
};
struct GlyphsRequest {
    using Reply = GlyphsReply;
    static constexpr RequestType type = RequestType::Glyphs;
    uint32_t ppem = 0;
    uint32_t bold = 0;
    uint32_t italic = 0;
    std::vector<uint32_t> code_points;
    template <class V> void visit(V &v) { v(ppem), v(bold), v(italic), v(code_points); }
};

// ---- encoding ----

class Writer {
public:
    void operator()(uint16_t v) { put(v, 2); }
    void operator()(uint32_t v) { put(v, 4); }
    void operator()(uint64_t v) { put(v, 8); }
    void operator()(const std::u16string &s);
    void operator()(const std::string &s);
    void operator()(const Bytes &b);
    template <class T> void operator()(const std::vector<T> &list) {
        put(list.size(), 4);
        for (const T &item : list) {
            if constexpr (requires(T &t) { t.visit(*this); })
                const_cast<T &>(item).visit(*this);
            else
                (*this)(item);
        }
    }
    std::string take() { return std::move(out_); }

private:
    void put(uint64_t v, int n);
    std::string out_;
};

// The fewest bytes an item of type T takes on the wire (its texts, byte strings and lists empty);
// at least one, so that even an item of no fields bounds a list's count.
class MinSize {
public:
    void operator()(uint16_t &) { bytes += 2; }
    void operator()(uint32_t &) { bytes += 4; }
    void operator()(uint64_t &) { bytes += 8; }
    void operator()(std::u16string &) { bytes += 4; }
    void operator()(std::string &) { bytes += 4; }
    void operator()(Bytes &) { bytes += 4; }
    template <class T> void operator()(std::vector<T> &) { bytes += 4; }
    size_t bytes = 0;
};
template <class T> size_t min_encoded_size() {
    static const size_t size = [] {
        MinSize sizer;
        T item{};
        if constexpr (requires(T &t) { t.visit(sizer); })
            item.visit(sizer);
        else
            sizer(item);
        return sizer.bytes > 0 ? sizer.bytes : size_t{1};
    }();
    return size;
}

// Reads fields in order; any shortfall or oversized count sets failed() and yields empty fields.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    void operator()(uint16_t &v) { v = static_cast<uint16_t>(get(2)); }
    void operator()(uint32_t &v) { v = static_cast<uint32_t>(get(4)); }
    void operator()(uint64_t &v) { v = get(8); }
    void operator()(std::u16string &s);
    void operator()(std::string &s);
    void operator()(Bytes &b);
    template <class T> void operator()(std::vector<T> &list) {
        uint32_t count = static_cast<uint32_t>(get(4));
        // a count whose items cannot all fit in the rest is a lie, refused before anything is allocated
        if (count > (in_.size() - pos_) / min_encoded_size<T>()) return fail();
        list.resize(count);
        for (T &item : list) {
            if constexpr (requires(T &t) { t.visit(*this); })
                item.visit(*this);
            else
                (*this)(item);
        }
    }
    bool failed() const { return failed_; }
    bool at_end() const { return pos_ == in_.size(); }

private:
    uint64_t get(int n);
    void fail() { failed_ = true; pos_ = in_.size(); }
    std::string_view in_;
    size_t pos_ = 0;
    bool failed_ = false;
};

template <class Record> std::string encode(const Record &record) {
    Writer w;
    const_cast<Record &>(record).visit(w);
    return w.take();
}

// False when the payload is short, long or inconsistent.
template <class Record> bool decode(std::string_view payload, Record &record) {
    Reader r(payload);
    record.visit(r);
    return !r.failed() && r.at_end();
}

const char *request_name(uint16_t type);

}  // namespace ce::protocol
