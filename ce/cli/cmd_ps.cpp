// cedev ps and run: the device's processes.
#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "cli.h"
#include "json.h"
#include "kernel/text.h"
#include "table.h"
#include "win32_error.h"

namespace ce::cli {

namespace {

// PROGRAM alone names \Windows\PROGRAM.exe; anything with a backslash is a device path.
std::u16string program_path(const std::string &program) {
    std::u16string path = utf8_to_utf16(program);
    if (path.find(u'\\') != std::u16string::npos) return path;
    // The size > 4 test keeps a bare ".exe" from counting as suffixed, and the comparison ignores
    // case: "calc" becomes \Windows\calc.exe, "Calc.EXE" stays \Windows\Calc.EXE.
    bool has_exe = path.size() > 4 && equal_nocase(std::u16string_view(path).substr(path.size() - 4), u".exe");
    return u"\\Windows\\" + path + (has_exe ? u"" : u".exe");
}

// Each process becomes one object; exit_code is null while the process still runs and holds its
// code once it has ended.
void print_processes_json(const protocol::ListProcessesReply &reply) {
    Json processes = Json::array();
    for (const protocol::ProcessRecord &p : reply.processes)
        processes.push_back({{"pid", p.pid},
                             {"program", device_text(p.program)},
                             {"running", p.running != 0},
                             {"exit_code", p.running ? Json(nullptr) : Json(p.exit_code)},
                             {"started_ms", p.started_ms}});
    Json document = json_document();
    document["uptime_ms"] = reply.uptime_ms;
    document["forgotten"] = reply.forgotten;
    document["processes"] = std::move(processes);
    print_json(document);
}

}  // namespace

int cmd_ps(Args &args) {
    std::filesystem::path root = take_root(args);
    bool json = args.flag("--json");
    args.done();
    protocol::ListProcessesReply reply = call_or_fail(root, protocol::ListProcessesRequest{});
    if (json) {
        print_processes_json(reply);
        return 0;
    }
    // The plural is chosen by count: one gives "1 process", three give "3 processes".
    std::printf("device at %s, up %.1f s, %zu process%s\n", root.c_str(), reply.uptime_ms / 1000.0,
                reply.processes.size(), reply.processes.size() == 1 ? "" : "es");
    // forgotten counts ended processes no longer in the list; the note is printed only when it is
    // nonzero.
    if (reply.forgotten != 0)
        std::printf("(%llu earlier ended process%s no longer listed: the device keeps the latest ended ones)\n",
                    static_cast<unsigned long long>(reply.forgotten), reply.forgotten == 1 ? "" : "es");
    // With no processes only the header lines are printed, never an empty table.
    if (reply.processes.empty()) return 0;
    Table table({{"PID", Table::Align::right}, {"STATE"}, {"STARTED", Table::Align::right}, {"PROGRAM"}});
    // Each row shows the state with the exit code for ended processes, and the start in seconds to
    // one decimal: started_ms 1234 shows as "1.2s".
    for (const protocol::ProcessRecord &p : reply.processes)
        table.add({std::to_string(p.pid), p.running ? "running" : "exited (" + std::to_string(p.exit_code) + ")",
                   fmt::format("{:.1f}s", p.started_ms / 1000.0), utf16_to_utf8(p.program)});
    std::fputs(table.render().c_str(), stdout);
    return 0;
}

// The words after PROGRAM are joined with single spaces into one command line: run notepad a b
// sends "a b".
int cmd_run(Args &args) {
    std::filesystem::path root = take_root(args);
    bool wait = args.flag("--wait");
    std::string program = args.next("PROGRAM");
    std::string line;
    for (const std::string &word : args.rest()) line += (line.empty() ? "" : " ") + word;
    protocol::CreateProcessRequest request{program_path(program), utf8_to_utf16(line)};
    // The host's standard input, output and error descriptors go to call_or_fail along with the
    // create request.
    const int stdio[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    protocol::CreateProcessReply started = call_or_fail(root, request, stdio);
    std::string path = utf16_to_utf8(request.path);
    // A nonzero error in the reply means the process did not start; the message names the full
    // device path, not the word typed.
    if (started.error) fail("cannot start " + path + ": " + describe_error(started.error));
    if (!wait) {
        std::printf("started %s as process %u\n", path.c_str(), started.pid);
        return 0;
    }
    protocol::WaitProcessReply ended = call_or_fail(root, protocol::WaitProcessRequest{started.pid, 0xFFFFFFFFu});
    if (ended.error) fail("cannot wait for " + path + ": " + describe_error(ended.error));
    // All output streams are flushed before the program's exit code becomes this command's status.
    std::fflush(nullptr);
    // The wait reply's exit code, cast to int, is the status the shell sees.
    return static_cast<int>(ended.exit_code);
}

}  // namespace ce::cli
