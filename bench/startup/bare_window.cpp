// The floor the player's start-up is measured against: an SDL window on the
// same video driver, every file of the game folder read, one frame filled
// and presented, its wall-clock time printed as the player prints its first
// frame's, then the end.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: startup_bare_window GAME_FOLDER\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "startup_bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("start-up floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640,
                                          480, SDL_WINDOW_SHOWN);
    if (!window) {
        std::fprintf(stderr, "startup_bare_window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    std::uint64_t bytes = 0;
    std::vector<char> buffer;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1], error)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        buffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        bytes += buffer.size();
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, static_cast<Uint8>(bytes & 0x3F)));
        SDL_UpdateWindowSurface(window);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        std::printf("first frame at %lld ns\n", static_cast<long long>(ns.count()));
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return surface ? 0 : 1;
}
