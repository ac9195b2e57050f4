// Handlers of the screen and input requests.
#include <algorithm>

#include "handlers.h"
#include "server.h"

namespace ce::server {

protocol::ScreenInfoReply handle(Client &client, const protocol::ScreenInfoRequest &) {
    return {static_cast<uint32_t>(client.server.input().width()), static_cast<uint32_t>(client.server.input().height())};
}

protocol::PointerInputReply handle(Client &client, const protocol::PointerInputRequest &request) {
    client.server.input().pointer_input(request.flags, request.dx, request.dy);
    client.server.screen().mark_changed();  // the pointer is drawn on what viewers show
    return {};
}

protocol::GetPointerReply handle(Client &client, const protocol::GetPointerRequest &) {
    PointerState p = client.server.input().pointer();
    return {static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y), p.down ? 1u : 0u, p.moves,
            client.server.windows().cursor_visible() ? 1u : 0u};
}

protocol::TouchReply handle(Client &client, const protocol::TouchRequest &request) {
    // a finger stays on the panel for at most ten seconds
    uint32_t hold = std::min<uint32_t>(request.hold_ms, 10000);
    return client.server.input().touch(static_cast<int>(request.x), static_cast<int>(request.y), hold);
}

protocol::FingerReply handle(Client &client, const protocol::FingerRequest &request) {
    return client.server.input().finger(static_cast<int>(std::min<uint32_t>(request.x, INT32_MAX)),
                                        static_cast<int>(std::min<uint32_t>(request.y, INT32_MAX)), request.down != 0);
}

}  // namespace ce::server
