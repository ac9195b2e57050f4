// Handlers of the requests on files of the device's file system.
#include "handlers.h"
#include "server.h"

namespace ce::server {

protocol::OpenFileReply handle(Client &client, const protocol::OpenFileRequest &request) {
    return client.server.files().open(request.path, request.access, request.share, request.disposition, client.pid);
}

protocol::CloseFileReply handle(Client &client, const protocol::CloseFileRequest &request) {
    return {client.server.files().close(request.open_id, client.pid)};
}

}  // namespace ce::server
