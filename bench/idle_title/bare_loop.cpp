// The floor the player's idle title is measured against: an SDL window that
// shows a 640 x 480 picture 60 times a second (one frame every 16.65 ms),
// handling its messages and sleeping on the clock between frames, for the
// seconds given; then the end.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
constexpr std::int64_t kPeriodNs = 16'650'000;

std::int64_t Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntil(std::int64_t ns) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: idle_bare_loop SECONDS\n");
        return 2;
    }
    const std::int64_t seconds = std::atoll(argv[1]);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "idle_bare_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("idle floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                          SDL_WINDOW_SHOWN);
    if (!window) {
        std::fprintf(stderr, "idle_bare_loop: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    std::vector<std::uint32_t> picture(640 * 480);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    const std::int64_t end = Now() + seconds * 1'000'000'000;
    std::int64_t next = Now();
    bool running = true;
    while (running && Now() < end) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) running = false;
        // As a player shows its frame: its own picture copied into the
        // window's surface, then the surface put on screen.
        SDL_Surface* target = SDL_GetWindowSurface(window);
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(picture.data(), 640, 480, 32, 640 * 4,
                                                                 SDL_PIXELFORMAT_ARGB8888);
        if (!target || !source) {
            std::fprintf(stderr, "idle_bare_loop: %s\n", SDL_GetError());
            return 1;
        }
        SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_FreeSurface(source);
        SDL_UpdateWindowSurface(window);
        // A frame shown late starts the count again rather than hurrying
        // the next ones, as a game's loop keeps its pace.
        next = std::max(next + kPeriodNs, Now());
        SleepUntil(next);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
