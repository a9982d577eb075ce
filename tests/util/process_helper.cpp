// A program for the process-launching tests, run by the launchers under test.
//   argv FILE [WORD...]  writes its whole argument list, one per line, to FILE
//   exit CODE            exits with CODE
//   fd N                 exits 0 when descriptor N is open, else 1
//   kill SIGNAL          ends itself with SIGNAL
//   sleep MS CODE        sleeps MS milliseconds, then exits with CODE
//   signals FILE MS      writes its SigBlk and SigIgn lines of /proc/self/status
//                        and its process id to FILE, then sleeps MS milliseconds
//                        and exits with 0
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int write_argv(int argc, char **argv) {
  FILE *out = fopen(argv[2], "w");
  if (out == nullptr) return 100;
  for (int i = 0; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
  return fclose(out) == 0 ? 0 : 100;
}

int exit_with(int, char **argv) { return atoi(argv[2]); }

int is_open(int, char **argv) { return fcntl(atoi(argv[2]), F_GETFD) == -1 ? 1 : 0; }

int kill_self(int, char **argv) {
  signal(atoi(argv[2]), SIG_DFL);
  raise(atoi(argv[2]));
  return 101;
}

int sleep_then_exit(int, char **argv) {
  usleep(static_cast<useconds_t>(atoi(argv[2])) * 1000);
  return atoi(argv[3]);
}

// The report comes from this program itself: a shell may reset its own mask.
int report_signals(int, char **argv) {
  FILE *status = fopen("/proc/self/status", "r");
  FILE *out = fopen(argv[2], "w");
  if (status == nullptr || out == nullptr) return 100;
  char line[256];
  while (fgets(line, sizeof line, status) != nullptr) {
    if (strncmp(line, "SigBlk:", 7) == 0 || strncmp(line, "SigIgn:", 7) == 0) fputs(line, out);
  }
  fprintf(out, "pid %d\n", static_cast<int>(getpid()));
  fclose(status);
  if (fclose(out) != 0) return 100;
  usleep(static_cast<useconds_t>(atoi(argv[3])) * 1000);
  return 0;
}

struct Mode {
  const char *name;
  int words;  // the fewest words the mode needs, program path included
  int (*run)(int argc, char **argv);
};

constexpr Mode kModes[] = {
    {"argv", 3, write_argv}, {"exit", 3, exit_with}, {"fd", 3, is_open}, {"kill", 3, kill_self},
    {"sleep", 4, sleep_then_exit}, {"signals", 4, report_signals},
};

}  // namespace

int main(int argc, char **argv) {
  for (const Mode &mode : kModes) {
    if (argc >= mode.words && strcmp(argv[1], mode.name) == 0) return mode.run(argc, argv);
  }
  fprintf(stderr, "process_helper: unknown mode\n");
  return 102;
}
