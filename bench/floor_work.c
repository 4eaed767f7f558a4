/* The floor with the work: floor.c plus the system work every run has to do, so that the
 * harness is also measured against the least a run that does its whole job can cost.
 *
 * It makes the system calls an empty run makes (strace-lists shows the two side by side),
 * in the same order, with the least code between them: check that descriptors 0 to 2 are
 * open, ignore SIGPIPE, read the clock, find the home directory in the password file when
 * HOME is unset, search the terminfo directories for TERM and read the description found,
 * count the processors the run may use (affinity, online CPUs, the cgroup's CPU quota), ask
 * whether standard output is a terminal, read the clock again; then it writes the report in
 * one write, where the harness flushes each piece on its own. Nothing is parsed beyond what
 * the next system call needs: the cost measured is that of the system work alone. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char kReport[] =
    "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 0 filtered "
    "out; finished in 0.00s\n\n";

/* Reads the file at `path` whole into `buffer` (at most `size` - 1 bytes, NUL-terminated);
 * returns the length, or -1 when it cannot be opened. */
static long read_file(const char* path, char* buffer, size_t size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t length = 0;
    for (;;) {
        ssize_t got = read(fd, buffer + length, size - 1 - length);
        if (got <= 0) break;
        length += (size_t)got;
        if (length == size - 1) break;
    }
    close(fd);
    buffer[length] = '\0';
    return (long)length;
}

/* One static area serves every file read in turn, and paths are built in small buffers on
 * the stack, so that the floor touches as few pages as the work allows. */
enum { kPath = 512 };
static char scratch[8192];

/* Joins up to three strings into `out` (of kPath bytes), cutting what does not fit; stdio's
 * formatting would bring its own pages along. */
static char* join(char* out, const char* a, const char* b, const char* c) {
    size_t n = 0;
    const char* parts[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        for (const char* p = parts[i]; p && *p && n + 1 < kPath; ++p) out[n++] = *p;
    out[n] = '\0';
    return out;
}

/* A decimal number at the start of `text`; negative when there is none. */
static long number(const char* text) {
    if (*text < '0' || *text > '9') return -1;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
    return value;
}

static char home[256];

static const char* home_directory(void) {
    const char* from_environment = getenv("HOME");
    if (from_environment && *from_environment) return from_environment;
    if (read_file("/etc/passwd", scratch, sizeof scratch) < 0) return NULL;
    char digits[24], *uid = digits + sizeof digits - 1;
    *uid = '\0';
    unsigned value = (unsigned)getuid();
    do *--uid = (char)('0' + value % 10);
    while ((value /= 10) != 0);
    int uid_length = (int)(digits + sizeof digits - 1 - uid);
    for (char* line = scratch; *line;) {
        char* end = strchr(line, '\n');
        if (end) *end = '\0';
        /* name:password:uid:gid:gecos:home:shell */
        char* fields[7] = {line};
        int count = 1;
        for (char* c = line; *c && count < 7; ++c)
            if (*c == ':') fields[count++] = c + 1;
        if (count == 7 && strncmp(fields[2], uid, (size_t)uid_length) == 0 &&
            fields[2][uid_length] == ':') {
            size_t length = (size_t)(fields[6] - 1 - fields[5]);
            if (length >= sizeof home) return NULL;
            memcpy(home, fields[5], length);
            home[length] = '\0';
            return home;
        }
        if (!end) break;
        line = end + 1;
    }
    return NULL;
}

/* Stats the directory, then the entry under its first-letter and its hex subdirectory. */
static int try_directory(const char* dir, const char* term) {
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    char path[kPath];
    const char letter[] = {'/', term[0], '/', '\0'};
    if (stat(join(path, dir, letter, term), &st) != 0) {
        static const char kHex[] = "0123456789abcdef";
        const unsigned char first = (unsigned char)term[0];
        const char hex[] = {'/', kHex[first >> 4], kHex[first & 15], '/', '\0'};
        if (stat(join(path, dir, hex, term), &st) != 0) return 0;
    }
    int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    fstat(fd, &st);
    size_t length = 0;
    for (ssize_t got; (got = read(fd, scratch + length, sizeof scratch - length)) > 0;)
        length += (size_t)got;
    close(fd);
    return 1;
}

static void read_terminfo(void) {
    const char* term = getenv("TERM");
    if (!term || !*term) return;
    const char* terminfo = getenv("TERMINFO");
    if (terminfo && *terminfo && try_directory(terminfo, term)) return;
    const char* home_dir = home_directory();
    if (home_dir) {
        char dir[kPath];
        if (try_directory(join(dir, home_dir, "/.terminfo", NULL), term)) return;
    }
    static const char* const kSystem[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    for (size_t i = 0; i < sizeof kSystem / sizeof kSystem[0]; ++i)
        if (try_directory(kSystem[i], term)) return;
}

/* The line's path in /proc/self/cgroup for the unified hierarchy ("0::") or for the v1
 * hierarchy whose controllers include cpu. */
static int cgroup_path(const char* lines, int unified, char* out, size_t size) {
    for (const char* line = lines; *line;) {
        const char* end = strchr(line, '\n');
        if (!end) end = line + strlen(line);
        const char* first = memchr(line, ':', (size_t)(end - line));
        const char* second = first ? memchr(first + 1, ':', (size_t)(end - first - 1)) : NULL;
        int match = 0;
        if (second && unified) match = strncmp(line, "0::", 3) == 0;
        for (const char* c = first ? first + 1 : second; second && !unified && c < second;) {
            const char* comma = memchr(c, ',', (size_t)(second - c));
            if (!comma) comma = second;
            if (comma - c == 3 && strncmp(c, "cpu", 3) == 0) match = 1;
            c = comma + 1;
        }
        if (match && (size_t)(end - second) <= size) {
            memcpy(out, second + 1, (size_t)(end - second - 1));
            out[end - second - 1] = '\0';
            return 1;
        }
        line = *end ? end + 1 : end;
    }
    return 0;
}

/* Reads the CPU limit files of `relative` under `root` and of each ancestor directory. */
static long tightest_quota(const char* root, char* relative, int unified) {
    long limit = 0;
    for (;;) {
        char dir[kPath];
        join(dir, root, strcmp(relative, "/") == 0 ? "" : relative, NULL);
        char file[kPath];
        long here = 0;
        char control[64];
        if (unified) {
            if (read_file(join(file, dir, "/cpu.max", NULL), control, sizeof control) > 0) {
                const char* space = strchr(control, ' ');
                long quota = number(control), period = space ? number(space + 1) : -1;
                if (quota > 0 && period > 0) here = quota / period ? quota / period : 1;
            }
        } else {
            join(file, dir, "/cpu.cfs_quota_us", NULL);
            long quota = read_file(file, control, sizeof control) > 0 ? number(control) : -1;
            join(file, dir, "/cpu.cfs_period_us", NULL);
            long period = read_file(file, control, sizeof control) > 0 ? number(control) : -1;
            if (quota > 0 && period > 0) here = quota / period ? quota / period : 1;
        }
        if (here && (!limit || here < limit)) limit = here;
        char* slash = strrchr(relative, '/');
        if (strlen(relative) <= 1 || !slash) break;
        *slash = '\0';
    }
    return limit;
}

static long processors(void) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t set;
    long cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : online;
    char* lines = scratch;
    if (read_file("/proc/self/cgroup", lines, sizeof scratch / 2) <= 0) return cpus;
    char path[kPath];
    long limit = 0;
    if (cgroup_path(lines, 1, path, sizeof path)) limit = tightest_quota("/sys/fs/cgroup", path, 1);
    if (!limit && cgroup_path(lines, 0, path, sizeof path)) {
        char copy[kPath];
        strcpy(copy, path);
        limit = tightest_quota("/sys/fs/cgroup/cpu,cpuacct", copy, 0);
        if (!limit) limit = tightest_quota("/sys/fs/cgroup/cpu", path, 0);
    }
    return limit && limit < cpus ? limit : cpus;
}

int main(void) {
    struct pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    poll(fds, 3, 0);
    signal(SIGPIPE, SIG_IGN);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    read_terminfo();
    volatile long threads = processors();
    (void)threads;
    volatile int terminal = isatty(1);
    (void)terminal;
    clock_gettime(CLOCK_MONOTONIC, &end);
    return write(1, kReport, sizeof kReport - 1) < 0;
}
