/*
 * Holds the process's one font engine behind a mutex: use_font_engine sets it, and
 * system_font_engine opens the device server's engine on the first call if none was set.
 */
#include "gwes/gdi/font_engine.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "gwes/gdi/server_font_engine.h"
#include "kernel/connection.h"

namespace ce::gdi {

namespace {

std::mutex g_engine_mutex;
std::shared_ptr<FontEngine> g_engine;  // under g_engine_mutex, as is g_engine_chosen
bool g_engine_chosen = false;

}  // namespace

void use_font_engine(std::shared_ptr<FontEngine> engine) {
    std::lock_guard lock(g_engine_mutex);
    g_engine = std::move(engine);
    g_engine_chosen = true;
}

std::shared_ptr<FontEngine> system_font_engine() {
    std::lock_guard lock(g_engine_mutex);
    if (!g_engine_chosen) {
        // Marked chosen before opening, so a failed open is tried and reported once and later
        // calls return the stored null.
        g_engine_chosen = true;
        std::string error;
        g_engine = ServerFontEngine::open([](const protocol::GlyphsRequest &request) { return call_server(request); },
                                          &error);
        if (!g_engine) std::fprintf(stderr, "ce: %s\n", error.c_str());
    }
    return g_engine;
}

}  // namespace ce::gdi
