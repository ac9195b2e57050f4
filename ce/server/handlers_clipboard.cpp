// Handlers of the clipboard requests.
#include "handlers.h"
#include "server.h"
#include "winerror.h"

namespace ce::server {

protocol::SetClipboardTextReply handle(Client &client, const protocol::SetClipboardTextRequest &request) {
    // set_text's false is answered as ERROR_INVALID_PARAMETER and its true as ERROR_SUCCESS; which
    // texts are refused is the clipboard's own rule.
    return {static_cast<uint32_t>(client.server.clipboard().set_text(request.text) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER)};
}

protocol::GetClipboardTextReply handle(Client &client, const protocol::GetClipboardTextRequest &) {
    return {client.server.clipboard().text()};
}

}  // namespace ce::server
