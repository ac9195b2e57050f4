// SDL objects as owned values: the video subsystem, windows, renderers, textures.
#pragma once

#include <SDL.h>

#include <memory>

namespace ce::cli::sdl {

struct Deleter {
    void operator()(SDL_Window *window) const { SDL_DestroyWindow(window); }
    void operator()(SDL_Renderer *renderer) const { SDL_DestroyRenderer(renderer); }
    void operator()(SDL_Texture *texture) const { SDL_DestroyTexture(texture); }
};

using Window = std::unique_ptr<SDL_Window, Deleter>;
using Renderer = std::unique_ptr<SDL_Renderer, Deleter>;
using Texture = std::unique_ptr<SDL_Texture, Deleter>;

// SDL's video and events for as long as it lives; ok() tells whether they started.
class Video {
public:
    Video() : ok_(SDL_Init(SDL_INIT_VIDEO) == 0) {}
    Video(const Video &) = delete;
    Video &operator=(const Video &) = delete;
    ~Video() { SDL_Quit(); }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// Posts an event of a type registered with SDL_RegisterEvents; safe from any thread.
inline void post(uint32_t type) {
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
}

}  // namespace ce::cli::sdl
