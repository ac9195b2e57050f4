// Block copies of the calibration screen's size against a plain memcpy of the same bytes, the
// 32 x 32 target copy, and drawing the prompt with its glyphs cached.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gwes/gdi/freetype_engine.h"
#include "gwes/gdi/gdi.h"
#include "windows.h"
#include "wingdi.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 480;

struct MemoryDc {
    explicit MemoryDc(int width, int height) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, width, height);
        old = SelectObject(dc, bitmap);
    }
    ~MemoryDc() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

void BM_MemcpyFullScreen(benchmark::State &state) {
    std::vector<std::uint32_t> from(kWidth * kHeight, 0x00123456), to(kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof from[0]);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(from.size() * sizeof from[0]));
}
BENCHMARK(BM_MemcpyFullScreen);

void BM_BitBltFullScreenMemoryToMemory(benchmark::State &state) {
    MemoryDc back(kWidth, kHeight), front(kWidth, kHeight);
    for (auto _ : state) {
        BitBlt(front.dc, 0, 0, kWidth, kHeight, back.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight * 4);
}
BENCHMARK(BM_BitBltFullScreenMemoryToMemory);

// The window device context's road: a surface device context clipped to one rectangle.
void BM_BitBltFullScreenToWindow(benchmark::State &state) {
    MemoryDc back(kWidth, kHeight);
    auto screen = std::make_shared<ce::gdi::Surface>(kWidth, kHeight);
    HDC window = ce::gdi::create_surface_dc(screen, POINT{0, 0}, ce::gdi::Region(screen->bounds()));
    for (auto _ : state) {
        BitBlt(window, 0, 0, kWidth, kHeight, back.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    ce::gdi::destroy_dc(window);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight * 4);
}
BENCHMARK(BM_BitBltFullScreenToWindow);

void BM_BitBltTarget32(benchmark::State &state) {
    MemoryDc target(32, 32);
    auto screen = std::make_shared<ce::gdi::Surface>(kWidth, kHeight);
    HDC window = ce::gdi::create_surface_dc(screen, POINT{0, 0}, ce::gdi::Region(screen->bounds()));
    for (auto _ : state) {
        BitBlt(window, 185, 105, 32, 32, target.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    ce::gdi::destroy_dc(window);
}
BENCHMARK(BM_BitBltTarget32);

void BM_DrawTextPrompt(benchmark::State &state) {
    MemoryDc back(kWidth, kHeight);
    SetBkMode(back.dc, TRANSPARENT);
    SetTextColor(back.dc, 0x00FF2020);
    for (auto _ : state) {
        RECT r{0, 180, kWidth, kHeight};
        DrawTextW(back.dc, L"请触摸标志区域，要取消，请按ESC键退出。", -1, &r, DT_CENTER);
    }
}
BENCHMARK(BM_DrawTextPrompt);

// No device here: the prompt's glyphs come from FreeType in this process, cached as a program caches
// the server's.
[[maybe_unused]] const bool g_host_font = (ce::gdi::use_font_engine(ce::gdi::host_font_engine()), true);

}  // namespace

BENCHMARK_MAIN();
