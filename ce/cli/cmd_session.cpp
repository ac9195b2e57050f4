// `cedev session`: commands from a socket, each run in a child forked from this process (session.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "protocol/socket.h"
#include "session.h"

namespace ce::cli {

namespace {

// Splits the payload at zero bytes: "ps\0--json" gives {"ps", "--json"}; a trailing zero adds no
// word, two zeros in a row give an empty word, and an empty payload gives none.
std::vector<std::string> words_of(const std::string &payload) {
    std::vector<std::string> words;
    for (size_t start = 0; start < payload.size();) {
        size_t end = payload.find('\0', start);
        if (end == std::string::npos) end = payload.size();
        words.push_back(payload.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// In the child: the command's own descriptors in place of the session's, then the command as
// `cedev WORDS` would run it.
[[noreturn]] void run_in_child(std::vector<std::string> words, std::vector<protocol::UniqueFd> fds) {
    // Standard input comes from /dev/null and output and error from the frame's two descriptors in
    // that order; if any step fails the child ends with 127 before running anything.
    protocol::UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!nothing || ::dup2(nothing.get(), STDIN_FILENO) < 0 || ::dup2(fds[0].get(), STDOUT_FILENO) < 0 ||
        ::dup2(fds[1].get(), STDERR_FILENO) < 0)
        ::_exit(127);
    // The originals are closed once duplicated, so the command holds them only as descriptors 1
    // and 2.
    nothing.reset();
    fds.clear();
    end_without_exit_handlers();
    end_process(run_command_line(std::move(words)));
}

// Retries waitpid when a signal interrupts it and returns the raw wait status, not the exit code.
int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) fail(std::string("session: cannot wait for a command: ") + std::strerror(errno));
    }
    return status;
}

}  // namespace

int cmd_session(Args &args) {
    args.done();
    struct stat input {};
    // Refuses to start unless standard input is a socket, since frames and descriptors are
    // received over it.
    if (::fstat(STDIN_FILENO, &input) != 0 || !S_ISSOCK(input.st_mode))
        fail("session: its standard input must be a socket that sends commands");
    for (;;) {
        protocol::Frame frame;
        protocol::RecvResult result = protocol::recv_frame(STDIN_FILENO, frame);
        // The peer closing the socket ends the session normally.
        if (result == protocol::RecvResult::Closed) return 0;
        if (result != protocol::RecvResult::Ok) fail(std::string("session: ") + protocol::describe(result));
        if (frame.type != kSessionCommand || frame.fds.size() != 2)
            fail("session: a request is the command's words with its output and error descriptors");
        // One child per command, and the parent waits for it before reading the next frame, so
        // commands run one at a time.
        const pid_t pid = ::fork();
        if (pid < 0) fail(std::string("session: cannot fork: ") + std::strerror(errno));
        if (pid == 0) run_in_child(words_of(frame.payload), std::move(frame.fds));
        // The parent closes its copies of the descriptors at once; only the child holds them.
        frame.fds.clear();
        // The child's pid is sent as decimal text; if that fails, the child is killed and reaped
        // and the session ends.
        if (!protocol::send_frame(STDIN_FILENO, kSessionStarted, std::to_string(pid))) {
            ::kill(pid, SIGKILL);
            wait_for(pid);
            return 0;
        }
        // The ended frame carries the raw wait status as decimal text, not the exit code.
        if (!protocol::send_frame(STDIN_FILENO, kSessionEnded, std::to_string(wait_for(pid)))) return 0;
    }
}

}  // namespace ce::cli
