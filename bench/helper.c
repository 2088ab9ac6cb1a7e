/* The benchmark's own helper: builds the trees it measures, starts the archiver directly
 * once per subdirectory (the baseline with no shell in between), and times commands
 * side by side when hyperfine is not at hand.
 *
 *   helper tree ROOT COUNT FILES MIN MAX STYLE   subdirectories ROOT/NAME, each with a
 *       10-line FILE_ID.DIZ and FILES data files of MIN to MAX bytes; STYLE "short" gives
 *       8.3 names (D0000001), "long" names that need an alias ("Long Program Name 1").
 *   helper files DIR COUNT STYLE                 COUNT small files in DIR, named by STYLE.
 *   helper arj STAGE                             for each subdirectory of STAGE, in byte
 *       order: `arj m NAME` started in it, no shell, output to /dev/null.
 *   helper floor SRC AREA WORK                   the least program that does the packing
 *       job correctly: for each subdirectory of SRC, in byte order, its description
 *       appended to AREA/FILES.BBS, its files copied into WORK (each through a temporary
 *       name and a rename, the modification time kept), `arj m NAME` started there, the
 *       archive copied into AREA the same way and deleted from WORK. Errors are not handled.
 *   helper time RUNS PREPARE CMD...              every CMD (through /bin/sh -c), RUNS
 *       times, interleaved, PREPARE before each; prints the median seconds of each.
 *   helper rounds RUNS PREPARE CMD...            RUNS rounds of every CMD, the order
 *       rotating from round to round (round r starts with CMD r modulo their number),
 *       PREPARE before each. For each CMD one line: the median seconds, the median CPU
 *       seconds of the process itself (its children excluded: read from
 *       /proc/PID/schedstat while it is a zombie, so a CMD should `exec` what it measures),
 *       the median CPU seconds of its children, and the median over the rounds of the
 *       first CMD's time over this one's (1 for the first). A CMD that does not exit with 0
 *       is named on standard error. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static void die(const char* what) {
  perror(what);
  exit(2);
}

static unsigned long long rng = 88172645463325252ull;
static unsigned long long next_random(void) {
  rng ^= rng << 13;
  rng ^= rng >> 7;
  rng ^= rng << 17;
  return rng;
}

static void write_file(const char* path, const char* data, size_t size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die(path);
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put <= 0) die(path);
    data += put;
    size -= (size_t)put;
  }
  close(fd);
}

/* Data that compresses about as well as real uploads mixed: runs of text and noise. */
static void fill(char* data, size_t size) {
  for (size_t i = 0; i < size;) {
    unsigned long long r = next_random();
    size_t run = 64 + r % 512;
    if (run > size - i) run = size - i;
    if (r & 0x10000) {
      for (size_t j = 0; j < run; ++j) data[i + j] = (char)next_random();
    } else {
      for (size_t j = 0; j < run; ++j) data[i + j] = "korvina area data "[(i + j) % 18];
    }
    i += run;
  }
}

static void name_of(char* out, size_t room, const char* style, long i, const char* prefix) {
  if (strcmp(style, "long") == 0)
    snprintf(out, room, "Long %s Name %ld", prefix, i);
  else
    snprintf(out, room, "%c%07ld", prefix[0], i);
}

static int make_tree(int argc, char** argv) {
  if (argc != 8) return 1;
  const char* root = argv[2];
  long count = atol(argv[3]), files = atol(argv[4]);
  long min = atol(argv[5]), max = atol(argv[6]);
  const char* style = argv[7];
  char* data = malloc((size_t)max + 1);
  if (data == NULL) die("malloc");
  if (mkdir(root, 0755) != 0 && errno != EEXIST) die(root);
  for (long i = 0; i < count; ++i) {
    char name[64], path[4096];
    name_of(name, sizeof name, style, i, "Program");
    snprintf(path, sizeof path, "%s/%s", root, name);
    if (mkdir(path, 0755) != 0) die(path);
    char diz[1024];
    size_t at = 0;
    for (int line = 1; line <= 10; ++line)
      at += (size_t)snprintf(diz + at, sizeof diz - at, "%s, line %d of its description.\r\n", name,
                             line);
    snprintf(path, sizeof path, "%s/%s/FILE_ID.DIZ", root, name);
    write_file(path, diz, at);
    for (long f = 0; f < files; ++f) {
      size_t size =
          (size_t)(min +
                   (max > min ? (long)(next_random() % (unsigned long long)(max - min + 1)) : 0));
      fill(data, size);
      snprintf(path, sizeof path, "%s/%s/FILE%ld.DAT", root, name, f);
      write_file(path, data, size);
    }
  }
  free(data);
  return 0;
}

static int make_files(int argc, char** argv) {
  if (argc != 5) return 1;
  long count = atol(argv[3]);
  if (mkdir(argv[2], 0755) != 0 && errno != EEXIST) die(argv[2]);
  for (long i = 0; i < count; ++i) {
    char name[64], path[4096], data[64];
    name_of(name, sizeof name, argv[4], i, "File");
    snprintf(path, sizeof path, "%s/%s.DAT", argv[2], name);
    int size = snprintf(data, sizeof data, "file %ld\n", i);
    write_file(path, data, (size_t)size);
  }
  return 0;
}

static int by_name(const struct dirent** a, const struct dirent** b) {
  return strcmp((*a)->d_name, (*b)->d_name);
}

static int run_arj(int argc, char** argv) {
  if (argc != 3) return 1;
  struct dirent** entries;
  int n = scandir(argv[2], &entries, NULL, by_name);
  if (n < 0) die(argv[2]);
  int failed = 0;
  for (int i = 0; i < n; ++i) {
    const char* name = entries[i]->d_name;
    if (name[0] == '.') continue;
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", argv[2], name);
    pid_t child = fork();
    if (child < 0) die("fork");
    if (child == 0) {
      int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd < 0 || chdir(path) != 0) _exit(127);
      dup2(null_fd, 1);
      execlp("arj", "arj", "m", name, (char*)NULL);
      _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failed = 1;
  }
  return failed;
}

extern char** environ;

static void copy_through_temporary(int from_dir, const char* name, int to_dir,
                                   const char* to_name) {
  static char buffer[65536];
  static unsigned sequence;
  int in = openat(from_dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  if (in < 0 || fstat(in, &info) != 0) die(name);
  char temporary[64];
  snprintf(temporary, sizeof temporary, ".floor-copy-%u", sequence++);
  int out = openat(to_dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) die(temporary);
  ssize_t got;
  while ((got = read(in, buffer, sizeof buffer)) > 0) {
    if (write(out, buffer, (size_t)got) != got) die(temporary);
  }
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  futimens(out, times);
  close(out);
  close(in);
  if (renameat(to_dir, temporary, to_dir, to_name) != 0) die(to_name);
}

static int run_floor(int argc, char** argv) {
  if (argc != 5) return 1;
  struct dirent** entries;
  int n = scandir(argv[2], &entries, NULL, by_name);
  if (n < 0) die(argv[2]);
  int source = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int area = open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int work = open(argv[4], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source < 0 || area < 0 || work < 0) die("open");
  for (int i = 0; i < n; ++i) {
    const char* name = entries[i]->d_name;
    if (name[0] == '.') continue;
    int listing = openat(area, "FILES.BBS", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    int dir = openat(source, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0 || dir < 0) die(name);
    int description = openat(dir, "FILE_ID.DIZ", O_RDONLY | O_CLOEXEC);
    char block[128];
    ssize_t got;
    while (description >= 0 && (got = read(description, block, sizeof block)) > 0) {
      if (write(listing, block, (size_t)got) != got) die("FILES.BBS");
    }
    if (description >= 0) close(description);
    DIR* files = fdopendir(dup(dir));
    if (files == NULL) die(name);
    for (struct dirent* file; (file = readdir(files)) != NULL;) {
      if (file->d_name[0] != '.') copy_through_temporary(dir, file->d_name, work, file->d_name);
    }
    closedir(files);
    close(dir);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addfchdir_np(&actions, work);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* arguments[] = {"arj", "m", (char*)name, NULL};
    pid_t child;
    if (posix_spawnp(&child, "arj", &actions, NULL, arguments, environ) != 0) die("arj");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(child, &status, 0);
    char archive[300], published[300];
    snprintf(archive, sizeof archive, "%s.arj", name);
    snprintf(published, sizeof published, "%s.ARJ", name);
    copy_through_temporary(work, archive, area, published);
    unlinkat(work, archive, 0);
    close(listing);
  }
  return 0;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Starts a command through /bin/sh -c, its output and errors on /dev/null. */
static pid_t start_shell(const char* command) {
  pid_t child = fork();
  if (child < 0) die("fork");
  if (child == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    execl("/bin/sh", "sh", "-c", command, (char*)NULL);
    _exit(127);
  }
  return child;
}

static int shell(const char* command) {
  pid_t child = start_shell(command);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

static int compare_doubles(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static int time_commands(int argc, char** argv) {
  if (argc < 5) return 1;
  int runs = atoi(argv[2]);
  const char* prepare = argv[3];
  int commands = argc - 4;
  double* seconds = calloc((size_t)(runs * commands), sizeof(double));
  if (seconds == NULL) die("calloc");
  for (int r = 0; r < runs; ++r) {
    for (int c = 0; c < commands; ++c) {
      if (prepare[0] != '\0') shell(prepare);
      double start = now();
      shell(argv[4 + c]);
      seconds[c * runs + r] = now() - start;
    }
  }
  for (int c = 0; c < commands; ++c) {
    qsort(seconds + c * runs, (size_t)runs, sizeof(double), compare_doubles);
    printf("%.6f\n", seconds[c * runs + runs / 2]);
  }
  free(seconds);
  return 0;
}

/* One timing of a command through /bin/sh -c: wall seconds, the CPU seconds of the process
 * itself and those of its children. */
struct timing {
  double seconds, own, children;
  int status;
};

static struct timing timed_shell(const char* command) {
  struct timing t = {0, 0, 0, 0};
  double start = now();
  pid_t child = start_shell(command);
  siginfo_t info;
  if (waitid(P_PID, child, &info, WEXITED | WNOWAIT) != 0) die("waitid");
  t.seconds = now() - start;
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/schedstat", (int)child);
  FILE* stat_file = fopen(path, "r");
  unsigned long long on_cpu = 0;
  if (stat_file != NULL) {
    if (fscanf(stat_file, "%llu", &on_cpu) != 1) on_cpu = 0;
    fclose(stat_file);
  }
  struct rusage usage;
  int status = 0;
  if (wait4(child, &status, 0, &usage) != child) die("wait4");
  double total = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  t.own = (double)on_cpu / 1e9;
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  t.children = total > t.own ? total - t.own : 0;
  return t;
}

static double median_of(double* values, int count) {
  qsort(values, (size_t)count, sizeof(double), compare_doubles);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

static int time_rounds(int argc, char** argv) {
  if (argc < 5) return 1;
  int runs = atoi(argv[2]);
  const char* prepare = argv[3];
  int commands = argc - 4;
  struct timing* all = calloc((size_t)(runs * commands), sizeof(struct timing));
  double* column = calloc((size_t)runs, sizeof(double));
  if (all == NULL || column == NULL) die("calloc");
  for (int r = 0; r < runs; ++r) {
    for (int k = 0; k < commands; ++k) {
      int c = (r + k) % commands;
      if (prepare[0] != '\0') shell(prepare);
      all[c * runs + r] = timed_shell(argv[4 + c]);
      if (all[c * runs + r].status != 0)
        fprintf(stderr, "helper rounds: command %d exited with %d: %s\n", c + 1,
                all[c * runs + r].status, argv[4 + c]);
    }
  }
  for (int c = 0; c < commands; ++c) {
    double medians[4];
    for (int r = 0; r < runs; ++r) column[r] = all[c * runs + r].seconds;
    medians[0] = median_of(column, runs);
    for (int r = 0; r < runs; ++r) column[r] = all[c * runs + r].own;
    medians[1] = median_of(column, runs);
    for (int r = 0; r < runs; ++r) column[r] = all[c * runs + r].children;
    medians[2] = median_of(column, runs);
    for (int r = 0; r < runs; ++r) column[r] = all[r].seconds / all[c * runs + r].seconds;
    medians[3] = median_of(column, runs);
    printf("%.6f %.6f %.6f %.4f\n", medians[0], medians[1], medians[2], medians[3]);
  }
  free(column);
  free(all);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "tree") == 0) return make_tree(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "files") == 0) return make_files(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "arj") == 0) return run_arj(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "floor") == 0) return run_floor(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "time") == 0) return time_commands(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "rounds") == 0) return time_rounds(argc, argv);
  fprintf(stderr, "usage: helper tree|files|arj|floor|time|rounds ...\n");
  return 1;
}
