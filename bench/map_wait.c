/* Starts a program on an X display and times it from its start to the first MapNotify of a window on
 * the root and, with --pixel, to the first time a pixel of the screen shows a colour: the screen is
 * Xvfb's XWD file (Xvfb -fbdir), mapped read-only and looked at every 100 us, the watcher sleeping on
 * its X connection in between and scheduled as SCHED_IDLE, so that it takes no processor time from the
 * program or the X server. Then it reads the program's peak memory and kills it. Prints "<ms to map>
 * <ms to pixel> <peak KiB>" (the pixel's figure is - without --pixel).
 * Usage: map_wait SETTLE_MS [--pixel XWD_FILE X Y RRGGBB] PROGRAM [ARGS...] (DISPLAY names the display). */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static long peak_kb(pid_t pid) {
    char path[64], line[256];
    long kb = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *status = fopen(path, "r");
    if (!status) return -1;
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
    fclose(status);
    return kb;
}

/* One pixel of Xvfb's screen file: an XWD header (its fields big-endian), the colour map, then rows
 * of 32-bit pixels in the server's (here little-endian) order. */
struct Pixel {
    const volatile uint32_t *at;
    uint32_t rgb;
};

static int map_pixel(const char *file, int x, int y, const char *rgb, struct Pixel *pixel) {
    int fd = open(file, O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) return -1;
    const uint8_t *bytes = mmap(NULL, info.st_size, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (bytes == MAP_FAILED || info.st_size < 100) return -1;
    uint32_t header[25];
    memcpy(header, bytes, sizeof header);
    uint32_t header_size = ntohl(header[0]), width = ntohl(header[4]), height = ntohl(header[5]);
    uint32_t bits_per_pixel = ntohl(header[11]), bytes_per_line = ntohl(header[12]), colours = ntohl(header[19]);
    size_t offset = header_size + (size_t)colours * 12 + (size_t)y * bytes_per_line + (size_t)x * 4;
    if (bits_per_pixel != 32 || x < 0 || y < 0 || (uint32_t)x >= width || (uint32_t)y >= height ||
        offset + 4 > (size_t)info.st_size)
        return -1;
    pixel->at = (const volatile uint32_t *)(bytes + offset);
    pixel->rgb = (uint32_t)strtoul(rgb, NULL, 16);
    return 0;
}

static int pixel_shows(const struct Pixel *pixel) { return (*pixel->at & 0xFFFFFF) == pixel->rgb; }

int main(int argc, char **argv) {
    int first = 2;
    struct Pixel pixel = {NULL, 0};
    if (argc > 2 && strcmp(argv[2], "--pixel") == 0) {
        if (argc < 8 || map_pixel(argv[3], atoi(argv[4]), atoi(argv[5]), argv[6], &pixel) != 0) {
            fprintf(stderr, "map_wait: --pixel needs an XWD screen file of 32-bit pixels and a point on it\n");
            return 2;
        }
        first = 7;
    }
    if (argc <= first) {
        fprintf(stderr, "usage: map_wait SETTLE_MS [--pixel XWD_FILE X Y RRGGBB] PROGRAM [ARGS...]\n");
        return 2;
    }
    const char *program = argv[first];
    if (pixel.at && pixel_shows(&pixel)) {
        fprintf(stderr, "map_wait: the pixel shows its colour before %s starts\n", program);
        return 1;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "map_wait: cannot open the display\n");
        return 1;
    }
    /* selected before the start, so the map cannot be missed */
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(program, argv + first);
        _exit(127);
    }
    if (pid < 0) {
        fprintf(stderr, "map_wait: cannot start %s\n", program);
        return 1;
    }
    /* the watcher runs only on a core nobody else wants: woken every 100 us at normal priority it
     * would preempt the program (or the X server drawing for it) on its own core */
    struct sched_param idle = {0};
    sched_setscheduler(0, SCHED_IDLE, &idle);
    double mapped = 0, shown = 0;
    /* without a pixel to watch, the wait is on the connection alone */
    const struct timespec poll_every = {0, 100000};
    while (!mapped || (pixel.at && !shown)) {
        if (pixel.at && !shown && pixel_shows(&pixel)) shown = now_ms();
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !mapped) mapped = now_ms();
        }
        if (now_ms() - start > 10000) {
            fprintf(stderr, "map_wait: %s showed no %s in 10 s\n", program, mapped ? "target pixel" : "window");
            kill(pid, SIGKILL);
            waitpid(pid, NULL, 0);
            return 1;
        }
        if (mapped && (!pixel.at || shown)) break;
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        ppoll(&connection, 1, pixel.at && !shown ? &poll_every : NULL, NULL);
    }
    /* the peak after its first complete draw, which follows the map */
    struct timespec settle = {atoi(argv[1]) / 1000, (atoi(argv[1]) % 1000) * 1000000L};
    nanosleep(&settle, NULL);
    long kb = peak_kb(pid);
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    XCloseDisplay(display);
    if (kb < 0) {
        fprintf(stderr, "map_wait: %s ended before its peak memory was read\n", program);
        return 1;
    }
    if (pixel.at)
        printf("%.2f %.2f %ld\n", mapped - start, shown - start, kb);
    else
        printf("%.2f - %ld\n", mapped - start, kb);
    return 0;
}
