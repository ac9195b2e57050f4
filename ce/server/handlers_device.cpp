// Handlers of the device manager's requests and of the fault switches.
#include "handlers.h"
#include "kernel/text.h"
#include "log.h"
#include "server.h"
#include "winerror.h"

namespace ce::server {

protocol::ActivateDeviceReply handle(Client &client, const protocol::ActivateDeviceRequest &request) {
    return client.server.devices().activate(request.key, client.pid);
}

protocol::DeactivateDeviceReply handle(Client &client, const protocol::DeactivateDeviceRequest &request) {
    DeviceManager &devices = client.server.devices();
    // An empty name picks deactivation by handle; a non-empty one deactivates by name and ignores
    // the handle. Either way the caller's pid goes along.
    return {request.name.empty() ? devices.deactivate(request.handle, client.pid) : devices.deactivate(request.name, client.pid)};
}

protocol::ListDevicesReply handle(Client &client, const protocol::ListDevicesRequest &) {
    return {client.server.devices().list()};
}

protocol::OpenDeviceReply handle(Client &client, const protocol::OpenDeviceRequest &request) {
    return client.server.devices().open(request.name, request.access, request.share, client.pid);
}

protocol::CloseDeviceReply handle(Client &client, const protocol::CloseDeviceRequest &request) {
    return {client.server.devices().close(request.open_id, client.pid)};
}

protocol::DeviceIoControlReply handle(Client &client, const protocol::DeviceIoControlRequest &request) {
    return client.server.devices().io_control(request, client.pid);
}

protocol::DriverLogReply handle(Client &client, const protocol::DriverLogRequest &request) {
    // Any nonzero clear counts as true.
    return client.server.devices().log(request.clear != 0);
}

protocol::FaultReply handle(Client &client, const protocol::FaultRequest &request) {
    Faults &faults = client.server.faults();
    uint32_t error = ERROR_SUCCESS;
    // Actions: 0 only reports the list; 1 sets a fault, refusing a name Faults does not know with
    // ERROR_INVALID_PARAMETER and logging each one it sets; 2 clears one, ERROR_FILE_NOT_FOUND
    // when clear returns false; 3 clears every fault; any other value is ERROR_INVALID_PARAMETER.
    switch (request.action) {
    case 0: break;
    case 1:
        if (!Faults::is_known(request.name)) {
            error = ERROR_INVALID_PARAMETER;
            break;
        }
        faults.set(request.name);
        log_line(client.describe() + " set fault " + utf16_to_utf8(request.name));
        break;
    case 2:
        if (!faults.clear(request.name)) error = ERROR_FILE_NOT_FOUND;
        break;
    case 3: faults.clear_all(); break;
    default: error = ERROR_INVALID_PARAMETER; break;
    }
    // The reply carries the list as it stands after the action, also when the action failed.
    return {error, faults.list()};
}

}  // namespace ce::server
