/* Loaded into a program (LD_PRELOAD) to write the monotonic time of each
   window present, one line of nanoseconds each, to the file named by
   PRESENT_STAMPS; the present itself is SDL's. Written as it happens, so a
   program ended by a signal leaves every stamp behind. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;
typedef int (*UpdateFn)(SDL_Window*);

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static UpdateFn real;
    static int fd = -2;
    if (!real) real = (UpdateFn)dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    int result = real ? real(window) : -1;
    if (fd == -2) {
        const char* path = getenv("PRESENT_STAMPS");
        fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (fd >= 0) {
        struct timespec ts;
        char line[32];
        clock_gettime(CLOCK_MONOTONIC, &ts);
        int n = snprintf(line, sizeof line, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
        if (n > 0 && write(fd, line, (size_t)n) < 0) fd = -1;
    }
    return result;
}
