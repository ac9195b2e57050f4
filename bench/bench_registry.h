// What the registry benchmarks share: a request answered on a connection, a .reg file holding one
// large value, and the percentiles of their latencies.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "protocol/socket.h"

namespace bench {

// Sends the request and reads its reply; nothing when either fails.
template <class Request> std::optional<typename Request::Reply> ask(int fd, const Request &request) {
    using namespace ce::protocol;
    Frame frame;
    typename Request::Reply reply;
    if (!send_frame(fd, static_cast<uint16_t>(Request::type), encode(request)) || recv_frame(fd, frame) != RecvResult::Ok ||
        !decode(frame.payload, reply))
        return std::nullopt;
    return reply;
}

// A .reg file setting HKLM\KEY\NAME to a REG_BINARY of the size, as regedit writes it.
inline std::string binary_value_file(const std::string &key, const std::string &name, size_t bytes) {
    std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + key + "]\n\"" + name + "\"=hex:";
    for (size_t i = 0; i < bytes; ++i) text += (i % 25 == 24) ? "5a,\\\n  " : "5a,";
    text.resize(text.size() - 1);
    return text + "\n";
}

inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

}  // namespace bench
