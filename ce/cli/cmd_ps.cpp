// cedev ps and run: the device's processes.
#include <unistd.h>

#include <cstdio>

#include "cli.h"
#include "json.h"
#include "kernel/text.h"

namespace ce::cli {

namespace {

// PROGRAM alone names \Windows\PROGRAM.exe; anything with a backslash is a device path.
std::u16string program_path(const std::string &program) {
    std::u16string path = utf8_to_utf16(program);
    if (path.find(u'\\') != std::u16string::npos) return path;
    bool has_exe = path.size() > 4 && equal_nocase(std::u16string_view(path).substr(path.size() - 4), u".exe");
    return u"\\Windows\\" + path + (has_exe ? u"" : u".exe");
}

}  // namespace

int cmd_ps(Args &args) {
    std::filesystem::path root = take_root(args);
    bool json = args.flag("--json");
    args.done();
    protocol::ListProcessesReply reply = call_or_fail(root, protocol::ListProcessesRequest{});
    if (json) {
        Json processes = Json::array();
        for (const protocol::ProcessRecord &p : reply.processes)
            processes.push_back({{"pid", p.pid},
                                 {"program", device_text(p.program)},
                                 {"running", p.running != 0},
                                 {"exit_code", p.exit_code},
                                 {"started_ms", p.started_ms}});
        print_json(processes);
        return 0;
    }
    std::printf("device at %s, up %.1f s, %zu process%s\n", root.c_str(), reply.uptime_ms / 1000.0,
                reply.processes.size(), reply.processes.size() == 1 ? "" : "es");
    if (reply.forgotten != 0)
        std::printf("(%llu earlier ended process%s no longer listed: the device keeps the latest ended ones)\n",
                    static_cast<unsigned long long>(reply.forgotten), reply.forgotten == 1 ? "" : "es");
    if (reply.processes.empty()) return 0;
    std::printf("%8s  %-16s  %8s  %s\n", "PID", "STATE", "STARTED", "PROGRAM");
    for (const protocol::ProcessRecord &p : reply.processes) {
        std::string state = p.running ? "running" : "exited (" + std::to_string(p.exit_code) + ")";
        std::printf("%8u  %-16s  %7.1fs  %s\n", p.pid, state.c_str(), p.started_ms / 1000.0,
                    utf16_to_utf8(p.program).c_str());
    }
    return 0;
}

int cmd_run(Args &args) {
    std::filesystem::path root = take_root(args);
    bool wait = args.flag("--wait");
    std::string program = args.next("PROGRAM");
    std::string line;
    for (const std::string &word : args.rest()) line += (line.empty() ? "" : " ") + word;
    protocol::CreateProcessRequest request{program_path(program), utf8_to_utf16(line)};
    const int stdio[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    protocol::CreateProcessReply started = call_or_fail(root, request, stdio);
    std::string path = utf16_to_utf8(request.path);
    if (started.error) fail("cannot start " + path + ": " + error_text(started.error));
    if (!wait) {
        std::printf("started %s as process %u\n", path.c_str(), started.pid);
        return 0;
    }
    protocol::WaitProcessReply ended = call_or_fail(root, protocol::WaitProcessRequest{started.pid, 0xFFFFFFFFu});
    if (ended.error) fail("cannot wait for " + path + ": " + error_text(ended.error));
    std::fflush(nullptr);
    return static_cast<int>(ended.exit_code);
}

}  // namespace ce::cli
