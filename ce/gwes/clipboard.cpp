/*
 * Asks the server for the clipboard's text; a failed call yields empty text.
 */
#include "gwes/clipboard.h"

#include "kernel/connection.h"

namespace ce::gwes {

std::u16string clipboard_text() {
    auto reply = call_server(protocol::GetClipboardTextRequest{});
    return reply ? std::move(reply->text) : std::u16string();
}

}  // namespace ce::gwes
