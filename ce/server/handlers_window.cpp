// Handlers of the window requests and of the input that tools inject.
#include "handlers.h"
#include "log.h"
#include "server.h"
#include "winerror.h"

namespace ce::server {

protocol::CreateWindowReply handle(Client &client, const protocol::CreateWindowRequest &request) {
    // a tool's windows live as long as its connection; a process's as long as the process
    return client.server.windows().create(client.pid, client.is_tool ? client.connection_id() : 0, request.state);
}

protocol::DestroyWindowReply handle(Client &client, const protocol::DestroyWindowRequest &request) {
    // destroy's outcome is not reported; the reply is always empty.
    client.server.windows().destroy(client.pid, request.hwnd);
    return {};
}

protocol::SetWindowStateReply handle(Client &client, const protocol::SetWindowStateRequest &request) {
    // Any nonzero activate counts as true; the reply is whatever set_state builds.
    return client.server.windows().set_state(client.pid, request.hwnd, request.state, request.activate != 0);
}

protocol::SetForegroundReply handle(Client &client, const protocol::SetForegroundRequest &request) {
    // Unlike its neighbours, set_foreground is passed no caller pid, and neither are find nor post
    // below.
    return {client.server.windows().set_foreground(request.hwnd)};
}

protocol::FindWindowReply handle(Client &client, const protocol::FindWindowRequest &request) {
    return {client.server.windows().find(request)};
}

protocol::ListWindowsReply handle(Client &client, const protocol::ListWindowsRequest &) {
    return client.server.windows().list();
}

protocol::PostToWindowReply handle(Client &client, const protocol::PostToWindowRequest &request) {
    return {client.server.windows().post(request.hwnd, request.message, request.wparam, request.lparam)};
}

protocol::SetCaptureReply handle(Client &client, const protocol::SetCaptureRequest &request) {
    // Capture is set on behalf of the caller's pid.
    return {client.server.windows().set_capture(client.pid, request.hwnd)};
}

protocol::ShowCursorReply handle(Client &client, const protocol::ShowCursorRequest &request) {
    // The screen is marked changed whatever the returned count, and the count goes back to the
    // caller as it is.
    int32_t count = client.server.windows().show_cursor(client.pid, request.show != 0);
    client.server.screen().mark_changed();  // the pointer may have appeared or gone
    return {count};
}

protocol::ClickReply handle(Client &client, const protocol::ClickRequest &request) {
    // The unsigned coordinates are cast to int; click's result goes back as the reply's target
    // once the screen is marked changed.
    uint32_t target = client.server.input().click(static_cast<int>(request.x), static_cast<int>(request.y));
    client.server.screen().mark_changed();  // the pointer moved
    return {target};
}

protocol::KeyReply handle(Client &client, const protocol::KeyRequest &request) {
    // Each nonzero down or up flag becomes true; the reply holds key's result.
    return {client.server.windows().key(request.vk, request.down != 0, request.up != 0)};
}

protocol::TypeTextReply handle(Client &client, const protocol::TypeTextRequest &request) {
    return {client.server.windows().type_text(request.text)};
}

}  // namespace ce::server
