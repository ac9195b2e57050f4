// Handler of the text request.
#include "handlers.h"
#include "server.h"

namespace ce::server {

protocol::GlyphsReply handle(Client &client, const protocol::GlyphsRequest &request) {
    return client.server.glyphs().serve(request);
}

}  // namespace ce::server
