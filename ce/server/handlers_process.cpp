// Handlers of the process requests: introduction, start, end, wait, list, halt.
#include <unistd.h>

#include <array>
#include <fstream>

#include "handlers.h"
#include "kernel/device_path.h"
#include "kernel/text.h"
#include "log.h"
#include "server.h"
#include "winerror.h"

namespace ce::server {

namespace {

// Only ELF files are programs of this device.
bool is_program_file(const std::filesystem::path &file) {
    // A file that cannot be opened or is shorter than four bytes fails the read, and so is no
    // program.
    std::ifstream in(file, std::ios::binary);
    std::array<char, 4> magic{};
    return in.read(magic.data(), magic.size()) && magic == std::array<char, 4>{'\x7f', 'E', 'L', 'F'};
}

}  // namespace

protocol::HelloReply handle(Client &client, const protocol::HelloRequest &request) {
    // a program's name is its module's path, which MAX_PATH bounds: a longer one is no program's
    if (request.program.size() > protocol::kMaxProgramName) {
        // A refused client gets an empty reply with introduced still false; the reason is kept in
        // client.refusal.
        client.refusal = "the program's name is " + std::to_string(request.program.size()) +
                         " characters long, more than the " + std::to_string(protocol::kMaxProgramName) +
                         " of a module's path";
        return {};
    }
    // A client on the tool seat must say it is a tool; otherwise it is refused with the text
    // user_refusal gives for the server's effective user id.
    if (client.tool_seat && !request.is_tool) {
        client.refusal = client.server.user_refusal(::geteuid());
        return {};
    }
    client.introduced = true;
    client.is_tool = request.is_tool != 0;
    client.program = request.program;
    // Only programs enter the process table, keyed by the client's pid; tools stay out of it, and
    // out of report_exit below.
    if (!client.is_tool) client.server.processes().attach(client.pid, request.program);
    if (request.event_stream) {
        client.server.events().attach(client.pid, client.fd.get());
        client.event_stream = true;
    }
    return {client.server.faults().list(), static_cast<uint32_t>(client.server.input().width()),
            static_cast<uint32_t>(client.server.input().height())};
}

protocol::ExitProcessReply handle(Client &client, const protocol::ExitProcessRequest &request) {
    if (!client.is_tool) client.server.processes().report_exit(client.pid, request.exit_code);
    return {};
}

protocol::CreateProcessReply handle(Client &client, const protocol::CreateProcessRequest &request) {
    // a module's name is at most MAX_PATH characters and a command line 32,767 with its terminator
    constexpr size_t kMaxCommandLineUnits = 32766;
    // Oversized input is turned away before any path lookup.
    if (request.path.size() > ProcessTable::kMaxProgramUnits || request.command_line.size() > kMaxCommandLineUnits)
        return {ERROR_FILENAME_EXCED_RANGE, 0};
    std::variant<HostFile, PathRefusal> found = look_up_device_path(client.server.root(), request.path, &client.server.image());
    if (const PathRefusal *refusal = std::get_if<PathRefusal>(&found)) {
        // Every refusal answers with its own Win32 error; only hostile ones are logged.
        if (refusal->hostile()) log_line(client.describe() + ": CreateProcessW refused " + refusal->reason);
        return {refusal->win32_error(), 0};
    }
    const HostFile *file = &std::get<HostFile>(found);
    std::error_code ec;
    // Checked in order: missing is ERROR_FILE_NOT_FOUND, a directory ERROR_ACCESS_DENIED, a file
    // without the ELF magic ERROR_BAD_EXE_FORMAT; an is_directory error counts as not a directory.
    if (!file->exists) return {ERROR_FILE_NOT_FOUND, 0};
    if (std::filesystem::is_directory(file->path, ec)) return {ERROR_ACCESS_DENIED, 0};
    if (!is_program_file(file->path)) return {ERROR_BAD_EXE_FORMAT, 0};
    std::vector<int> stdio;
    for (const protocol::UniqueFd &fd : client.fds) stdio.push_back(fd.get());
    // Passed descriptors serve as stdin, stdout and stderr only when exactly three came with the
    // request; with any other count, say two, none of them is used.
    if (stdio.size() != 3) {
        // without the caller's stdio the program writes to the device's log
        stdio.assign({STDIN_FILENO, STDERR_FILENO, STDERR_FILENO});
    }
    // The path the process is given: the image path when there is one, else the host path mapped
    // back under root, else the request's path as sent.
    std::u16string device_path = !file->image_path.empty()
                                     ? file->image_path
                                     : device_path_of(client.server.root(), file->path).value_or(request.path);
    protocol::CreateProcessReply reply;
    // spawn fills reply.pid, and its result becomes the reply's error.
    reply.error = client.server.processes().spawn(file->path, device_path, request.command_line, stdio, &reply.pid);
    return reply;
}

protocol::WaitProcessReply handle(Client &client, const protocol::WaitProcessRequest &request) {
    WaitOutcome outcome = client.server.processes().wait(request.pid, request.timeout_ms);
    return {outcome.error, outcome.exit_code};
}

protocol::ListProcessesReply handle(Client &client, const protocol::ListProcessesRequest &) {
    protocol::ListProcessesReply reply = client.server.processes().list();
    reply.uptime_ms = client.server.processes().uptime_ms();
    return reply;
}

protocol::HaltReply handle(Client &client, const protocol::HaltRequest &) {
    log_line(client.describe() + " halts the device");
    // Only the flag is set here; the reply goes out empty.
    client.halt_after_reply = true;
    return {};
}

}  // namespace ce::server
