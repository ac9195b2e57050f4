/*
 * Runs cedev and host programs as child processes for end-to-end tests and reads back the device's
 * state. Commands that start no device go through one shared `cedev session` process: each
 * command's words go over a Unix socket with pipes for its output, and the session answers with
 * the child's pid and later its wait status. Boot, demo, and any command that finds the session
 * busy in another thread are started directly with posix_spawn. Both paths drain stdout and stderr
 * through collect, which kills a command that passes its time limit and maps a signal death to 128
 * plus the signal. Device owns a mkdtemp root that every command gets as --root, and DialogRun
 * finds and clicks controls through the `--json` window listings.
 */
#include "device_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "cli/session.h"
#include "kernel/device_path.h"
#include "kernel/text.h"
#include "protocol/socket.h"

// Read to copy the test's own environment into each child.
extern char **environ;

namespace ce::test {

const char *const kCedevPath = CEDEV_PATH;
const char *const kImageDir = CE_IMAGE_DIR;
const char *const kTestProgramsDir = TEST_PROGRAMS_DIR;
const char *const kJsonSchemaDir = JSON_SCHEMA_DIR;
const char *const kJsonSchemaCheck = JSON_SCHEMA_CHECK;

namespace {

// Copies the test's environment, drops each entry whose name (text up to and including '=')
// matches an entry of extra, then appends extra, so extra wins: inherited ASAN_OPTIONS=a with
// extra ASAN_OPTIONS=b leaves only b. An entry without '=' yields an empty prefix, because npos +
// 1 wraps to 0.
std::vector<std::string> environment_with(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const std::string &x : extra)
            if (entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
        if (!replaced) env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers point into strings, so strings must outlive the result and must not be resized. The
// trailing nullptr ends the array as posix_spawn requires.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (std::string &s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// in_fd: the program's standard input; -1 for /dev/null.
pid_t spawn(const std::vector<std::string> &argv_in, const std::vector<std::string> &extra_env, int out_fd,
            int err_fd, int in_fd = -1) {
    // Local copies keep the argv and envp pointers valid until posix_spawn has returned.
    std::vector<std::string> args = argv_in, env = environment_with(extra_env);
    std::vector<char *> argv = pointers(args), envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // By default stdin is /dev/null, so a child that reads input sees end of file instead of
    // sharing the test's input.
    if (in_fd < 0) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    else posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO);
    // The dup2 copies lose close-on-exec, so the O_CLOEXEC pipe ends reach the child only as
    // descriptors 0, 1 and 2.
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    pid_t pid = -1;
    // argv[0] is used as a path with no PATH search. rc is an error number, because posix_spawn
    // does not set errno.
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    return pid;
}

// A signal death maps as a shell would map it: SIGKILL (9) gives 137.
int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// A command that starts no device lives for milliseconds and a test makes hundreds of them. Under the
// address sanitizer the leak check at its exit scans the whole program's data (20 MB of the undefined
// sanitizer's check records in cedev), half of each command's cost; the device's server and programs,
// which live, keep it.
std::vector<std::string> short_command_env() {
#if defined(__SANITIZE_ADDRESS__)
    // Keeps the test's own ASAN options and appends detect_leaks=0 after a colon; an unset or
    // empty value yields just detect_leaks=0.
    const char *options = std::getenv("ASAN_OPTIONS");
    return {std::string("ASAN_OPTIONS=") + (options && *options ? std::string(options) + ":" : "") + "detect_leaks=0"};
#else
    // Without the sanitizer, no variables are added.
    return {};
#endif
}

// Reads a command's output and error until both are closed, killing pid once the limit has passed;
// then its exit code from wait_status() (a waitpid status).
CommandResult collect(pid_t pid, protocol::UniqueFd out, protocol::UniqueFd err, const std::string &name,
                      std::chrono::seconds limit, const std::function<int()> &wait_status) {
    CommandResult result;
    // Index 0 is stdout and index 1 is stderr, matching sinks.
    pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool killed = false;
    // Counts the streams not yet at end of file or read error; the loop ends only when both are
    // done or after the post-kill timeout.
    int open_count = 2;
    while (open_count > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Kills only once and records a non-fatal gtest failure, then keeps reading what is
        // buffered.
        if (left.count() <= 0 && !killed) {
            kill(pid, SIGKILL);
            killed = true;
            ADD_FAILURE() << name << " did not finish within " << limit.count() << " s";
        }
        // once killed, what it left in the pipes is still read; a child of its own that holds them is not waited for
        if (poll(fds, 2, killed ? 1000 : static_cast<int>(left.count())) == 0 && killed) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, so a closed writer gets read once more to see 0. Setting fd to
            // -1 makes poll ignore that entry.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    // Called only after reading stops, so a blocking wait here does not hold up draining the
    // pipes.
    result.exit_code = decode_status(wait_status());
    return result;
}

// Returns the read end first and the write end second. O_CLOEXEC keeps other children from
// inheriting write ends, which would stop the reader from ever seeing end of file.
std::pair<protocol::UniqueFd, protocol::UniqueFd> make_pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC)) throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    return {protocol::UniqueFd(ends[0]), protocol::UniqueFd(ends[1])};
}

// `cedev session` (cli/session.h), started once in a test process and shared by its devices: each
// command a fork of it, not a start of cedev, which under a sanitizer costs 50-100 ms of processor.
class CommandSession {
public:
    // cedev WORDS, in a child of the session; nullopt when the session is busy with another
    // thread's command, for the caller to start cedev itself.
    static std::optional<CommandResult> run(const std::vector<std::string> &words, std::chrono::seconds limit) {
        // Started lazily on the first command, once per test process; its destructor at program
        // exit closes the socket and reaps the session.
        static CommandSession session;
        // A thread that finds the mutex held does not wait; it gets nullopt and spawns cedev
        // directly.
        std::unique_lock lock(session.mutex_, std::try_to_lock);
        if (!lock) return std::nullopt;
        return session.command(words, limit);
    }

private:
    ~CommandSession() { end(); }

    // The session's end of the socketpair becomes its stdin, and its stdout and stderr go to
    // /dev/null.
    void start() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends))
            throw std::runtime_error(std::string("socketpair failed: ") + std::strerror(errno));
        socket_ = protocol::UniqueFd(ends[0]);
        // The parent's copy of the session's end closes on return, leaving the session's stdin as
        // the only other end of the socket.
        protocol::UniqueFd theirs(ends[1]);
        // not the test's own stderr: a session outliving a crashed test must not keep ctest waiting
        protocol::UniqueFd nothing(open("/dev/null", O_WRONLY | O_CLOEXEC));
        pid_ = spawn({kCedevPath, "session"}, short_command_env(), nothing.get(), nothing.get(), theirs.get());
    }

    // Closes the socket before the blocking waitpid. pid_ = -1 and an empty socket_ make the next
    // command start a new session.
    void end() {
        socket_.reset();
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // On failure the result comes from broken: a default CommandResult with exit_code -1.
    CommandResult command(const std::vector<std::string> &words, std::chrono::seconds limit) {
        if (!socket_) start();
        std::string payload;
        // Each word is followed by a NUL, so {"ps", "--json"} becomes "ps\0--json\0".
        for (const std::string &word : words) payload += word + '\0';
        auto [out, out_end] = make_pipe();
        auto [err, err_end] = make_pipe();
        // The write ends of both pipes travel with the command frame for the session's child to
        // write into.
        const int ends[2] = {out_end.get(), err_end.get()};
        protocol::Frame started;
        if (!protocol::send_frame(socket_.get(), cli::kSessionCommand, payload, ends) ||
            protocol::recv_frame(socket_.get(), started) != protocol::RecvResult::Ok ||
            started.type != cli::kSessionStarted)
            return broken("could not start");
        // Only after the session holds the write ends are our copies closed, so the read ends
        // reach end of file when the command's child closes its own.
        out_end.reset();
        err_end.reset();
        // The started frame's payload is the child's pid as decimal text; std::stoi throws if it
        // is not a number.
        const pid_t child = std::stoi(started.payload);
        int status = -1;
        // The wait-status callback reads the ended frame, whose payload is the waitpid status.
        // status stays -1 if that frame does not arrive.
        CommandResult result = collect(child, std::move(out), std::move(err), "cedev " + words.front(), limit, [&] {
            protocol::Frame ended;
            if (protocol::recv_frame(socket_.get(), ended) == protocol::RecvResult::Ok &&
                ended.type == cli::kSessionEnded)
                status = std::stoi(ended.payload);
            return status;
        });
        // A status of -1 means the session was lost mid-command, so it is killed and restarted on
        // the next call.
        return status < 0 ? broken("ended while running") : result;
    }

    // Records the failure, kills and reaps the session, and clears it so the next command starts a
    // fresh one.
    CommandResult broken(const std::string &what) {
        ADD_FAILURE() << "the command session (" << kCedevPath << " session) " << what << " a command";
        if (pid_ > 0) kill(pid_, SIGKILL);
        end();
        return {};
    }

    // Serializes commands, because the session answers one command at a time on its socket.
    std::mutex mutex_;
    protocol::UniqueFd socket_;
    pid_t pid_ = -1;
};

}  // namespace

// Spawns argv directly; a command that outlives the limit is killed and reported as a test
// failure.
CommandResult run_command(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env,
                          std::chrono::seconds limit) {
    auto [out, out_end] = make_pipe();
    auto [err, err_end] = make_pipe();
    pid_t pid = spawn(argv, extra_env, out_end.get(), err_end.get());
    // The parent's write ends are closed so end of file arrives once the child and anything it
    // started close theirs.
    out_end.reset();
    err_end.reset();
    return collect(pid, std::move(out), std::move(err), argv[0], limit, [pid] {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    });
}

// stdout arrives through a pipe read bit by bit; stderr goes to an unnamed temporary file.
HostProcess::HostProcess(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env) {
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    // not the test's own stderr: a program outliving a crashed test must not keep ctest waiting
    char err_name[] = "/tmp/ce-host-XXXXXX";
    int err_fd = mkostemp(err_name, O_CLOEXEC);
    if (err_fd < 0) throw std::runtime_error("mkostemp failed");
    // Unlinked at once: the child keeps writing through its descriptor, and the space is freed
    // when the last descriptor closes.
    unlink(err_name);
    pid_ = spawn(argv, extra_env, out_pipe[1], err_fd);
    close(err_fd);
    close(out_pipe[1]);
    out_fd_ = out_pipe[0];
    // Non-blocking, so poll_output returns at once when nothing is buffered.
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
}

HostProcess::~HostProcess() {
    // Kills only a process whose exit has not yet been collected by exited() or wait().
    if (exit_code_ < 0 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
}

const std::string &HostProcess::poll_output() {
    char buffer[4096];
    ssize_t n;
    while (out_fd_ >= 0 && (n = read(out_fd_, buffer, sizeof buffer)) > 0) out_.append(buffer, static_cast<size_t>(n));
    return out_;
}

bool HostProcess::exited() {
    if (exit_code_ >= 0) return true;
    int status = 0;
    poll_output();
    // With WNOHANG, waitpid returns 0 while the process still runs.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    // Back to blocking, so the final read runs to end of file and out_ holds all the output of the
    // ended process.
    fcntl(out_fd_, F_SETFL, 0);
    poll_output();
    exit_code_ = decode_status(status);
    return true;
}

int HostProcess::wait(std::chrono::seconds limit) {
    if (exit_code_ >= 0) return exit_code_;
    int status = 0;
    // Drains output on each poll so a full pipe cannot stop the child from exiting.
    bool ended = wait_until([&] {
        poll_output();
        return waitpid(pid_, &status, WNOHANG) == pid_;
    }, limit);
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        ADD_FAILURE() << "process " << pid_ << " did not end within " << limit.count() << " s";
    }
    // Blocking again, so the final read collects everything up to end of file.
    fcntl(out_fd_, F_SETFL, 0);
    poll_output();
    exit_code_ = decode_status(status);
    return exit_code_;
}

Device::Device(bool boot) {
    // The root is a fresh directory in the system temp dir; root_ is set before boot because cedev
    // passes it as --root.
    std::string pattern = (std::filesystem::temp_directory_path() / "ce-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    if (boot) {
        CommandResult r = cedev({"boot"});
        if (r.exit_code != 0) throw std::runtime_error("boot failed: " + r.err);
    }
}

Device::~Device() {
    // Halts whether or not the device was booted, and ignores the result. The error_code overload
    // of remove_all keeps the destructor from throwing.
    cedev({"halt"});
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

CommandResult Device::cedev(std::vector<std::string> args) const {
    // --root goes after the subcommand, so {"reg", "query", "K"} becomes {"reg", "--root", ROOT,
    // "query", "K"}. args must not be empty.
    args.insert(args.begin() + 1, {"--root", root_.string()});
    // boot and demo start the device's server and programs, which live: a start of their own, with
    // the leak check at their exit
    const bool starts_a_device = args.front() == "boot" || args.front() == "demo";
    if (!starts_a_device) {
        // Falls through to a direct start when the session is busy.
        if (std::optional<CommandResult> result = CommandSession::run(args, std::chrono::seconds(60))) return *result;
    }
    // The program path is added only here, because the session receives just the words.
    args.insert(args.begin(), kCedevPath);
    return run_command(args, starts_a_device ? std::vector<std::string>{} : short_command_env());
}

std::filesystem::path Device::program_file(const std::string &program) {
    return std::filesystem::path(kTestProgramsDir) / (program + ".exe");
}

std::filesystem::path Device::image_file(const std::string &name) {
    // The image's name lookup uses UTF-16; a name missing from the image throws.
    std::optional<HostFile> file = DeviceImage::read(kImageDir).find(utf8_to_utf16(name));
    if (!file) throw std::runtime_error(std::string("the image in ") + kImageDir + " has no " + name);
    return file->path;
}

CommandResult Device::boot_without(const std::string &name, std::vector<std::string> args) const {
    const std::filesystem::path image = root_ / "test-image";
    std::filesystem::create_directories(image);
    std::ifstream in(std::filesystem::path(kImageDir) / "manifest.txt");
    std::ofstream out(image / "manifest.txt");
    // Drops only the lines whose first tab-separated field is name: for "a.exe", the line
    // "a.exe\t..." goes and "a.exe.bak\t..." stays.
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with(name + "\t")) out << line << "\n";
    }
    // Closed before boot so the manifest is fully written when cedev reads it.
    out.close();
    args.insert(args.begin(), {kCedevPath, "boot", "--root", root_.string()});
    return run_command(args, {"CE_IMAGE=" + image.string()});
}

void Device::install(const std::string &program) const {
    // overwrite_existing lets a test install the same program again.
    std::filesystem::copy_file(program_file(program), root_ / "fs" / "Windows" / (program + ".exe"),
                               std::filesystem::copy_options::overwrite_existing);
}

std::string Device::log() const {
    // Empty when the server log cannot be read.
    std::ifstream in(root_ / "server.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

gdi::Surface Device::shot() const {
    std::filesystem::path file = root_ / "shot.png";
    CommandResult r = cedev({"shot", file.string()});
    // The failures are non-fatal, and a 1x1 surface is returned so pixel checks fail rather than
    // crash.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::optional<gdi::Surface> s = gdi::read_png(file);
    EXPECT_TRUE(s.has_value());
    return s ? std::move(*s) : gdi::Surface(1, 1);
}

nlohmann::json Device::json(std::vector<std::string> args) const {
    args.push_back("--json");
    CommandResult r = cedev(args);
    // Parsing without exceptions yields a discarded value on bad or empty output, mapped to null.
    nlohmann::json parsed = nlohmann::json::parse(r.out, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

nlohmann::json Device::list(std::vector<std::string> args, const std::string &field) const {
    nlohmann::json document = json(std::move(args));
    // A failed command or a document without the field gives an empty array.
    if (!document.is_object() || !document.contains(field)) return nlohmann::json::array();
    return document[field];
}

nlohmann::json Device::reg_values(const std::string &key, const std::string &value) const {
    std::vector<std::string> args{"reg", "query", key};
    if (!value.empty()) args.push_back(value);
    return list(args, "values");
}

nlohmann::json rect_json(int left, int top, int right, int bottom) {
    return {{"left", left}, {"top", top}, {"right", right}, {"bottom", bottom}};
}

std::string hex32(unsigned value) {
    char text[16];
    // Always ten characters, lowercase and zero-padded: 255 gives "0x000000ff", which the 16-byte
    // buffer holds with its NUL.
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string read_file(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool on_disk(const Device &device, std::string_view text) {
    std::string wide;
    // Puts a NUL after each byte, the UTF-16LE form of ASCII text: "ab" becomes "a\0b\0".
    for (char c : text) wide += c, wide += '\0';
    return read_file(device.root() / "registry.reg").find(text) != std::string::npos ||
           read_file(device.root() / "registry.journal").find(wide) != std::string::npos;
}

pid_t server_pid(const Device &device) {
    pid_t pid = 0;
    // pid stays 0 when the file is missing or does not start with a number.
    std::istringstream(read_file(device.root() / "server.lock")) >> pid;
    return pid;
}

void activate_driver(const Device &device) {
    // "key activate" is passed as one argument. ASSERT_EQ returns only from this helper, not from
    // the calling test.
    CommandResult r = run_command({Device::program_file("drvclient").string(), "key activate"}, device.env());
    ASSERT_EQ(r.out, "key ok\nactivate ok\n") << r.err;
}

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

size_t count_of(const std::string &text, const std::string &needle) {
    size_t n = 0;
    // The next search starts one past the last match, so overlaps count: "aa" stands twice in
    // "aaa". An empty needle counts text.size() + 1.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

const nlohmann::json *find_window(const nlohmann::json &windows, const std::string &title) {
    if (!windows.is_array()) return nullptr;
    for (const nlohmann::json &w : windows)
        if (w.value("text", "") == title) return &w;
    return nullptr;
}

const nlohmann::json *find_child(const nlohmann::json &windows, const std::string &field, const nlohmann::json &value) {
    if (!windows.is_array()) return nullptr;
    // Returns the first match in listing order, top-level windows first and then their children.
    for (const nlohmann::json &w : windows)
        for (const nlohmann::json &c : w["children"])
            if (c.contains(field) && c[field] == value) return &c;
    return nullptr;
}

bool window_matches(const nlohmann::json *window, const nlohmann::json &fields) {
    if (!window) return false;
    // Every given field must be present and equal; fields the window has but fields lacks are
    // ignored, so empty fields match any window.
    for (const auto &[key, value] : fields.items())
        if (!window->contains(key) || (*window)[key] != value) return false;
    return true;
}

bool wait_foreground(const Device &device, const std::string &title) {
    return wait_until([&] {
        // Takes a fresh listing on each poll, because the foreground can change between polls.
        const nlohmann::json windows = device.windows();
        const nlohmann::json *w = find_window(windows, title);
        return w && (*w)["visible"] == true && (*w)["foreground"] == true;
    });
}

unsigned hex32_value(const nlohmann::json &text) {
    if (!text.is_string()) return 0;
    // Base 16 accepts the 0x prefix; a string that is not hex throws.
    return static_cast<unsigned>(std::stoul(text.get<std::string>(), nullptr, 16));
}

int driver_requests(const Device &device, unsigned code) {
    int n = 0;
    for (const nlohmann::json &record : device.driver_log())
        if (record["entry"] == "IOControl" && record["code"] == hex32(code)) ++n;
    return n;
}

std::string touch_calibration_targets(const Device &device, int passes) {
    constexpr gdi::Pixel kTargetOrange = 0xFF8040;
    constexpr unsigned kStartCapture = 0xF2808;
    const int points[4][2] = {{200, 120}, {600, 360}, {200, 360}, {600, 120}};
    for (int i = 0; i < 4; ++i) {
        const auto &p = points[i];
        // Target i of this pass needs at least passes*4 + i + 1 capture requests: with passes 1,
        // the third target (i = 2) waits for 7.
        bool ready = wait_until([&] {
            return device.shot().at(p[0], p[1]) == kTargetOrange &&
                   driver_requests(device, kStartCapture) >= passes * 4 + i + 1;
        });
        // Returns at the first target that is not ready; the remaining targets go untouched.
        if (!ready) return "target " + std::to_string(p[0]) + "," + std::to_string(p[1]) + " not shown or not captured";
        device.cedev({"touch", std::to_string(p[0]), std::to_string(p[1])});
    }
    return "";
}

DialogRun::DialogRun(const Device &device, const std::string &program, const std::string &title)
    : device_(device), program_(program), title_(title),
      process_(std::make_unique<HostProcess>(std::vector<std::string>{kCedevPath, "run", "--wait", program}, device.env())) {
    CommandResult r = device.cedev({"wait", "--window", title});
    // Non-fatal failures that include the run's output so far, so a test can still report its
    // later steps.
    EXPECT_EQ(r.exit_code, 0) << "the dialog did not show: " << r.err << process_->poll_output();
    EXPECT_TRUE(wait_foreground(device, title)) << "the dialog did not come to the front";
}

DialogRun::DialogRun(const Device &device, const std::string &program, const std::string &title, Attach)
    : device_(device), program_(program), title_(title) {}

std::optional<DialogRun::Control> DialogRun::control(int id) const {
    const nlohmann::json windows = device_.windows();
    for (const nlohmann::json &w : windows) {
        for (const nlohmann::json &c : w["children"]) {
            if (c["id"] != id) continue;
            const nlohmann::json &r = c["rect"];
            // The centre is the midpoint of the rect: left 10 and right 50 give x = 30.
            return Control{c["text"], c["enabled"], (r["left"].get<int>() + r["right"].get<int>()) / 2,
                           (r["top"].get<int>() + r["bottom"].get<int>()) / 2};
        }
    }
    ADD_FAILURE() << "no control " << id << " in " << windows.dump();
    return std::nullopt;
}

void DialogRun::press(int id) const {
    // A missing control, already reported by control(), gets no click.
    if (auto c = control(id)) device_.cedev({"click", std::to_string(c->x), std::to_string(c->y)});
}

void DialogRun::ok() const {
    const nlohmann::json windows = device_.windows();
    const nlohmann::json *w = find_window(windows, title_);
    ASSERT_TRUE(w) << windows.dump();
    const nlohmann::json &r = (*w)["rect"];
    // the OK box sits left of the close box, both 24 pixels wide with 4 between
    device_.cedev({"click", std::to_string(r["right"].get<int>() - 24 - 4 - 12), std::to_string(r["top"].get<int>() + 12)});
}

void DialogRun::key(const std::string &name) const { device_.cedev({"key", name}); }

std::string DialogRun::box(const std::function<void()> &before) const {
    CommandResult r = device_.cedev({"wait", "--window", program_});
    if (r.exit_code != 0) return "no box captioned " + program_;
    if (!wait_foreground(device_, program_)) return "the box captioned " + program_ + " did not come to the front";
    std::string texts;
    // the box is above the dialog: the windows listed before it
    for (const nlohmann::json &w : device_.windows()) {
        // Stops at the dialog's own window, so only the windows above it are read.
        if (w["text"] == title_) break;
        for (const nlohmann::json &c : w["children"]) {
            // Only static texts and buttons are collected, in listing order.
            if (c["class"] != "STATIC" && c["class"] != "BUTTON") continue;
            if (!texts.empty()) texts += " | ";
            texts += c["text"].get<std::string>();
        }
    }
    if (before) before();
    device_.cedev({"key", "ENTER"});
    // Enter answers the box, and the helper then waits until the box is gone.
    EXPECT_EQ(device_.cedev({"wait", "--gone", program_}).exit_code, 0);
    return texts;
}

bool DialogRun::ended() {
    // wait() kills the program if it has not ended within 30 s; an attached dialog skips this
    // wait.
    if (process_) process_->wait(std::chrono::seconds(30));
    return find_window(device_.windows(), title_) == nullptr;
}

pid_t DialogRun::pid() const {
    const nlohmann::json windows = device_.windows();
    const nlohmann::json *w = find_window(windows, title_);
    // -1 when the dialog is not listed.
    return w ? (*w)["pid"].get<pid_t>() : -1;
}

}  // namespace ce::test
