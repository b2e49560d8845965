// Starts programs the way the app starts its helpers (posix_spawn, output through a pipe) and
// times each run from the start to the exit. Node starts its children with fork, which copies
// the benchmark's page tables and on some machines costs more than the run being measured.
// Reads one run per line on standard input, arguments separated by 0x1f; answers each with
// "MS EXIT BYTES\n" followed by that many bytes of the run's standard output.
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(void) {
  char* line = NULL;
  size_t cap = 0;
  ssize_t len;
  while ((len = getline(&line, &cap, stdin)) > 0) {
    if (line[len - 1] == '\n') line[--len] = '\0';
    char* argv[256];
    int argc = 0;
    for (char* part = line; part && argc < 255; argc++) {
      argv[argc] = part;
      part = strchr(part, '\x1f');
      if (part) *part++ = '\0';
    }
    argv[argc] = NULL;

    int out[2];
    if (pipe(out) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const double started = now_ms();
    pid_t pid;
    int err = posix_spawn(&pid, argv[0], &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char* output = NULL;
    size_t size = 0, room = 0;
    if (err == 0) {
      for (;;) {
        if (room - size < 65536) output = realloc(output, room = room * 2 + 65536);
        ssize_t n = read(out[0], output + size, room - size);
        if (n <= 0) break;
        size += (size_t)n;
      }
    }
    close(out[0]);
    int status = 0;
    if (err == 0) waitpid(pid, &status, 0);
    const double ms = now_ms() - started;
    printf("%.3f %d %zu\n", ms, err ? 127 : WEXITSTATUS(status), size);
    fwrite(output, 1, size, stdout);
    fflush(stdout);
    free(output);
  }
  free(line);
  return 0;
}
