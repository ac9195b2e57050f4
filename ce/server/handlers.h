// One handler per request of the protocol, named after it. Each runs on the client's thread.
#pragma once

#include "client.h"
#include "protocol/protocol.h"

namespace ce::server {

#define CE_DECLARE_HANDLER(name) protocol::name##Reply handle(Client &client, const protocol::name##Request &request);
CE_PROTOCOL_REQUESTS(CE_DECLARE_HANDLER)
#undef CE_DECLARE_HANDLER

}  // namespace ce::server
