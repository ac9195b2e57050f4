// cedev view: the device's screen live in a desktop window, with the desktop's mouse and keyboard
// as the device's hands.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <variant>

#include "cli.h"
#include "gwes/gdi/gdi.h"
#include "gwes/gdi/png.h"
#include "kernel/text.h"
#include "view_frame.h"
#include "view_input.h"
#include "view_script.h"
#include "view_sdl.h"
#include "view_watch.h"

namespace ce::cli {

namespace {

struct ViewOptions {
    std::filesystem::path root;
    int scale = 0;  // 0: the largest that fits the desktop
    InputMapper::Pointing pointing = InputMapper::Pointing::Touch;
    std::optional<std::string> script;
};

int fitting_scale(int width, int height) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / width, usable.h / height));
}

// The part of a device path after its last folder.
std::string file_name(const std::u16string &path) {
    size_t slash = path.find_last_of(u"\\/");
    return utf16_to_utf8(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

class View {
public:
    View(const ViewOptions &options, const screen::ScreenMemory &screen, uint32_t events)
        : root_(options.root), screen_(screen), redraw_event_(events), halted_event_(events + 1),
          script_event_(events + 2), scale_(options.scale ? options.scale : fitting_scale(screen.width(), screen.height())),
          input_(screen.width(), screen.height(), scale_, options.pointing) {}

    // The window and what feeds it; a one-line reason when SDL cannot make them.
    std::optional<std::string> open(std::optional<protocol::UniqueFd> script) {
        // A small frame that changes now and then: SDL's software renderer scales it pixel for
        // pixel and needs no graphics driver (whose libraries would be loaded for nothing).
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        window_.reset(SDL_CreateWindow("cedev view", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       screen_.width() * scale_, screen_.height() * scale_, SDL_WINDOW_SHOWN));
        if (window_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        if (renderer_)
            texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                             screen_.width(), screen_.height()));
        if (!texture_) return std::string("cannot open a window: ") + SDL_GetError();
        parser_.emplace(SDL_GetWindowID(window_.get()));
        changes_.emplace(screen_, redraw_event_);
        device_.emplace(halted_event_);
        if (script) script_.emplace(std::move(*script), script_event_);
        return std::nullopt;
    }

    // Until the window is closed (0), or the device halts or the view fails (1, with one line).
    int run() {
        if (!redraw()) return halted();
        SDL_Event event;
        for (;;) {
            // sleeps until the desktop or a watch posts; SDL's offscreen driver (tests) has no
            // wait of its own, and SDL polls it instead
            if (!SDL_WaitEvent(&event)) return failed(std::string("the desktop's events failed: ") + SDL_GetError());
            if (event.type == SDL_QUIT) return 0;
            bool alive = true;
            if (event.type == halted_event_) alive = false;
            else if (event.type == redraw_event_) alive = redraw();
            else if (event.type == script_event_) {
                if (std::optional<std::string> problem = script_step()) return failed(*problem);
            } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) present();
            else alive = input_.handle(event);
            if (!alive) return halted();
        }
    }

private:
    int halted() const { return failed("the device at " + root_.string() + " halted"); }

    static int failed(const std::string &reason) {
        std::fprintf(stderr, "cedev: %s\n", reason.c_str());
        return 1;
    }

    bool redraw() {
        changes_->drawing();
        auto pointer = call_server(protocol::GetPointerRequest{});
        if (!pointer) return false;
        gdi::Surface frame = capture_frame(screen_, *pointer);
        SDL_UpdateTexture(texture_.get(), nullptr, frame.row(0), frame.stride() * 4);
        present();
        return update_title();
    }

    void present() {
        draw();
        SDL_RenderPresent(renderer_.get());
    }

    void draw() {
        SDL_RenderClear(renderer_.get());
        SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    }

    // The root, and the foreground window's title with its program.
    bool update_title() {
        auto windows = call_server(protocol::ListWindowsRequest{});
        if (!windows) return false;
        std::string title = root_.string() + " \u2014 ";
        auto front = std::find_if(windows->windows.begin(), windows->windows.end(),
                                  [](const protocol::WindowListing &w) { return w.depth == 0 && w.foreground; });
        if (front == windows->windows.end()) {
            title += "no window in front";
        } else {
            std::optional<std::string> program = program_of(front->pid);
            if (!program) return false;
            title += utf16_to_utf8(front->state.text) + " (" + *program + ")";
        }
        if (title != title_) SDL_SetWindowTitle(window_.get(), (title_ = title).c_str());
        return true;
    }

    std::optional<std::string> program_of(uint32_t pid) {
        if (auto known = programs_.find(pid); known != programs_.end()) return known->second;
        auto processes = call_server(protocol::ListProcessesRequest{});
        if (!processes) return std::nullopt;
        for (const protocol::ProcessRecord &p : processes->processes) programs_[p.pid] = file_name(p.program);
        // a window of a tool's process (not one of the device's) is named by its pid
        auto [it, added] = programs_.try_emplace(pid, "pid " + std::to_string(pid));
        return it->second;
    }

    // One line of the script; what was wrong with it otherwise.
    std::optional<std::string> script_step() {
        std::optional<std::string> line = script_->next_line();
        if (!line) return std::nullopt;
        ScriptStep step = parser_->parse(*line);
        if (auto *events = std::get_if<std::vector<SDL_Event>>(&step)) {
            for (SDL_Event &e : *events) SDL_PushEvent(&e);
        } else if (auto *save = std::get_if<ScriptSave>(&step)) {
            if (std::optional<std::string> problem = this->save(save->file)) return problem;
        } else if (std::holds_alternative<ScriptTitle>(step)) {
            std::printf("title %s\n", SDL_GetWindowTitle(window_.get()));
            std::fflush(stdout);
        } else {
            return "script: " + std::get<ScriptError>(step).reason;
        }
        script_->again();
        return std::nullopt;
    }

    // What the window shows, read back from the renderer; written aside first, so that a reader
    // waiting for the file never finds half of it.
    std::optional<std::string> save(const std::string &file) {
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
        gdi::Surface shown(width, height);
        draw();
        int read = SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGB888, shown.row(0), shown.stride() * 4);
        SDL_RenderPresent(renderer_.get());
        if (read != 0) return std::string("cannot read the window: ") + SDL_GetError();
        std::string error;
        std::filesystem::path aside = file + ".new";
        if (!gdi::write_png(shown, aside, &error)) return error;
        std::error_code ec;
        std::filesystem::rename(aside, file, ec);
        if (ec) return "cannot write " + file + ": " + ec.message();
        return std::nullopt;
    }

    std::filesystem::path root_;
    const screen::ScreenMemory &screen_;
    uint32_t redraw_event_, halted_event_, script_event_;
    int scale_;
    InputMapper input_;
    sdl::Window window_;
    sdl::Renderer renderer_;
    sdl::Texture texture_;
    std::optional<ScriptParser> parser_;
    std::string title_;
    std::map<uint32_t, std::string> programs_;
    // the threads go before the window and SDL: none posts to a queue that is gone
    std::optional<ScreenWatch> changes_;
    std::optional<DeviceWatch> device_;
    std::optional<ScriptReader> script_;
};

}  // namespace

int cmd_view(Args &args) {
    ViewOptions options;
    options.root = take_root(args);
    std::optional<std::string> scale = args.option("--scale");
    if (args.flag("--mouse")) options.pointing = InputMapper::Pointing::Mouse;
    options.script = args.option("--script");
    args.done();
    if (scale) {
        char *end = nullptr;
        long value = std::strtol(scale->c_str(), &end, 10);
        if (scale->empty() || *end || value < 1 || value > 16) usage_error("bad --scale '" + *scale + "': 1 to 16", "view");
        options.scale = static_cast<int>(value);
    }
    connect_or_fail(options.root);
    std::string error;
    auto screen = screen::ScreenMemory::open(options.root / "screen", &error);
    if (!screen) fail(error);
    std::optional<protocol::UniqueFd> script;
    if (options.script) {
        // a named pipe opens once its writer has; its lines are then read as they come
        script.emplace(::open(options.script->c_str(), O_RDONLY | O_CLOEXEC));
        if (!*script) fail("cannot read the script " + *options.script + ": " + std::strerror(errno));
    }
    sdl::Video video;
    if (!video.ok()) fail(std::string("cannot reach the desktop: ") + SDL_GetError());
    uint32_t events = SDL_RegisterEvents(3);
    if (events == static_cast<uint32_t>(-1)) fail("SDL has no room for the view's events");
    View view(options, *screen, events);
    if (auto problem = view.open(std::move(script))) fail(*problem);
    return view.run();
}

}  // namespace ce::cli
