/* Starts a program on an X display and times it from the start to the first MapNotify of a window
 * on the root, blocked on the X connection meanwhile so that it takes no processor time from the
 * program; then reads the program's peak memory and kills it. Prints "<ms> <peak KiB>".
 * Usage: map_wait SETTLE_MS PROGRAM [ARGS...] (DISPLAY names the display). */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: map_wait SETTLE_MS PROGRAM [ARGS...]\n");
        return 2;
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
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (pid < 0) {
        fprintf(stderr, "map_wait: cannot start %s\n", argv[2]);
        return 1;
    }
    XEvent event;
    event.type = 0;
    while (event.type != MapNotify) {
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        if (!XPending(display) && poll(&connection, 1, 10000) == 0) {
            fprintf(stderr, "map_wait: %s mapped no window in 10 s\n", argv[2]);
            kill(pid, SIGKILL);
            waitpid(pid, NULL, 0);
            return 1;
        }
        XNextEvent(display, &event);
    }
    double mapped = now_ms();
    /* the peak after its first complete draw, which follows the map */
    struct timespec settle = {atoi(argv[1]) / 1000, (atoi(argv[1]) % 1000) * 1000000L};
    nanosleep(&settle, NULL);
    long kb = peak_kb(pid);
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    XCloseDisplay(display);
    if (kb < 0) {
        fprintf(stderr, "map_wait: %s ended before its peak memory was read\n", argv[2]);
        return 1;
    }
    printf("%.2f %ld\n", mapped - start, kb);
    return 0;
}
