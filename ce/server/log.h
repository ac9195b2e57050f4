// The server's log: one timestamped line per event, on the server's stderr (ROOT/server.log).
#pragma once

#include <string>

namespace ce::server {

void log_line(const std::string &text);

}  // namespace ce::server
