/* The least a program can take from its start to its first paint when it paints what NrvusbCalib
 * paints before its first target, with no window system at all: a static program that maps an
 * 800x480 screen, erases it (the window's background), fills a zeroed 800x480x4 bitmap of its own
 * (the program's off-screen copy) and copies that to the screen. The screen is what the device's
 * is: shared memory whose pages the starting process already holds (memfd, every page allocated),
 * inherited by the drawing program; both mappings are populated in one call each, as the device's
 * programs do. Where a first touch of a page is slow (a virtual machine's page faults), these
 * pixels alone set the start-up time.
 *
 * Usage: pixel_floor        one round: makes the screen, starts itself as the drawing program and
 *                           prints the milliseconds from its start to the copy's end.
 *        pixel_floor --draw FD   the drawing program; writes one byte on stdout when done. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

enum { kWidth = 800, kHeight = 480, kBytes = kWidth * kHeight * 4 };

static int draw(int fd) {
    uint32_t *screen = mmap(NULL, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    close(fd);
    uint32_t *bitmap = mmap(NULL, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (screen == MAP_FAILED || bitmap == MAP_FAILED) return 1;
    for (int i = 0; i < kWidth * kHeight; ++i) screen[i] = 0xFFFFFF;
    for (int i = 0; i < kWidth * kHeight; ++i) bitmap[i] = 0xFFFFFF;
    memcpy(screen, bitmap, kBytes);
    return write(STDOUT_FILENO, "x", 1) == 1 ? 0 : 1;
}

/* The device's screen: shared memory, every page allocated before any program starts. */
static int make_screen(void) {
    int fd = memfd_create("pixel-floor-screen", 0);
    if (fd < 0 || posix_fallocate(fd, 0, kBytes) != 0) return -1;
    return fd;
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "--draw") == 0) return draw(atoi(argv[2]));
    if (argc != 1) {
        fprintf(stderr, "usage: pixel_floor\n");
        return 2;
    }
    int screen = make_screen();
    if (screen < 0) {
        perror("pixel_floor: screen memory");
        return 1;
    }
    char screen_fd[16];
    snprintf(screen_fd, sizeof screen_fd, "%d", screen);
    int done[2];
    if (pipe(done) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, done[1], STDOUT_FILENO);
    char *child[] = {argv[0], "--draw", screen_fd, NULL};
    double start = now_ms();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, NULL, child, environ) != 0) return 1;
    close(done[1]);
    char byte;
    ssize_t got = read(done[0], &byte, 1);
    double ms = now_ms() - start;
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != 1 || status != 0) {
        fprintf(stderr, "pixel_floor: the drawing program failed\n");
        return 1;
    }
    printf("%.2f\n", ms);
    return 0;
}
