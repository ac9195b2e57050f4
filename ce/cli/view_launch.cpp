// cedev view runs the viewer program, cedev-view: only the viewer links the desktop's window library,
// so every other command (and the server) starts without loading it. An installed cedev finds it at
// CE_VIEWER_DIR from its own folder (PREFIX/libexec/nrvtouch), cedev of the build tree beside itself.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli.h"

namespace ce::cli {

namespace {

bool set(const char *name) {
    const char *value = std::getenv(name);
    return value && *value;
}

}  // namespace

int cmd_view(Args &args) {
    // Without a desktop SDL would fall back to a window nobody sees and wait there; a video driver
    // named outright (SDL_VIDEODRIVER=offscreen) is a choice made knowingly.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER"))
        fail("no desktop to show the view on: neither DISPLAY nor WAYLAND_DISPLAY is set");
    take_root(args);  // the viewer finds the device through CE_ROOT
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) fail("cannot find cedev's own file: " + ec.message());
    std::filesystem::path installed = (self.parent_path() / CE_VIEWER_DIR / "cedev-view").lexically_normal();
    std::string viewer = (std::filesystem::exists(installed, ec) ? installed : self.parent_path() / "cedev-view").string();
    std::vector<std::string> words = args.rest();
    std::vector<char *> argv{viewer.data()};
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(viewer.c_str(), argv.data());
    fail("cannot start " + viewer + ": " + std::strerror(errno));
}

}  // namespace ce::cli
