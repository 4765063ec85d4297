// Preloaded (LD_PRELOAD) into the shipped dbupdate to stop it dead at a
// chosen point, as a killed installer would (what the process wrote stays in
// the page cache: losing unsynced writes, as a power cut may, is not modelled
// here). It counts the program's SQLite statement steps and its disk syncs,
// and just before the N-th call of the chosen kind it kills its own process
// (or stops it, for a test that needs a program holding its lock). It also
// counts the changes of folder entries (rename, unlink, link). The
// environment chooses:
//
//   DBUPDATE_KILLER_KIND    step | sync | fsync | fdatasync  (sync: either)
//                           | entry | rename | unlink | link  (entry: any)
//   DBUPDATE_KILLER_AT      N, counted from 1; unset or 0: never
//   DBUPDATE_KILLER_ACTION  kill (SIGKILL, the default) | stop (SIGSTOP; the
//                           call goes on after SIGCONT)
//   DBUPDATE_KILLER_MATCH   with "step": count only the steps of statements
//                           with exactly this text (the N-th of them is the
//                           point)
//   DBUPDATE_KILLER_REPORT  a file that receives, at the point, one line
//                           "killed|stopped before <kind> <N>: <what>" and, at
//                           a normal exit, the counts: "step <n>", "fsync <n>",
//                           "fdatasync <n>", "rename <n>", "unlink <n>", "link <n>"
//
// It allocates nothing and uses only async-signal-safe calls once set up, so
// that the point itself disturbs the process as little as possible.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct sqlite3_stmt;

namespace {

enum Kind { Step, Fsync, Fdatasync, Rename, Unlink, Link, KindCount };
const char *const kindNames[KindCount] = {"step", "fsync", "fdatasync", "rename", "unlink", "link"};

using StepFunction = int (*)(sqlite3_stmt *);
using SqlFunction = const char *(*)(sqlite3_stmt *);
using SyncFunction = int (*)(int);

unsigned long counts[KindCount];

struct Settings
{
    bool initialised = false;
    bool stepChosen = false;
    bool syncChosen[KindCount] = {}; // a disk sync or a change of a folder entry
    unsigned long at = 0;
    bool stop = false;
    const char *match = nullptr;
    const char *report = nullptr;
} settings;

unsigned long matchedSteps;

unsigned long parseNumber(const char *text)
{
    unsigned long n = 0;
    for (; text && *text >= '0' && *text <= '9'; ++text)
        n = n * 10 + unsigned(*text - '0');
    return n;
}

bool equals(const char *a, const char *b)
{
    return a && strcmp(a, b) == 0;
}

// Read once, when the library is loaded (the process is single-threaded
// then) or at the latest before the first counted call.
void initialise()
{
    if (settings.initialised)
        return;
    const char *kind = getenv("DBUPDATE_KILLER_KIND");
    settings.stepChosen = equals(kind, "step");
    settings.syncChosen[Fsync] = equals(kind, "sync") || equals(kind, "fsync");
    settings.syncChosen[Fdatasync] = equals(kind, "sync") || equals(kind, "fdatasync");
    settings.syncChosen[Rename] = equals(kind, "entry") || equals(kind, "rename");
    settings.syncChosen[Unlink] = equals(kind, "entry") || equals(kind, "unlink");
    settings.syncChosen[Link] = equals(kind, "entry") || equals(kind, "link");
    settings.at = parseNumber(getenv("DBUPDATE_KILLER_AT"));
    settings.stop = equals(getenv("DBUPDATE_KILLER_ACTION"), "stop");
    settings.match = getenv("DBUPDATE_KILLER_MATCH");
    if (settings.match && !*settings.match)
        settings.match = nullptr;
    settings.report = getenv("DBUPDATE_KILLER_REPORT");
    settings.initialised = true;
}

void put(int fd, const char *text)
{
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t written = write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

void putNumber(int fd, unsigned long n)
{
    char digits[24];
    char *p = digits + sizeof digits;
    *--p = '\0';
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    put(fd, p);
}

// A statement's text on one line, cut short: enough to recognise it.
void putFlat(int fd, const char *text)
{
    char line[320];
    size_t n = 0;
    for (; text && *text && n < sizeof line - 4; ++text)
        line[n++] = *text == '\n' || *text == '\r' || *text == '\t' ? ' ' : *text;
    if (text && *text) {
        memcpy(line + n, "...", 3);
        n += 3;
    }
    line[n] = '\0';
    put(fd, line);
}

void writeReport(const char *line, Kind kind, unsigned long n, const char *what)
{
    if (!settings.report)
        return;
    const int fd = open(settings.report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (line) {
        put(fd, line);
        put(fd, kindNames[kind]);
        put(fd, " ");
        putNumber(fd, n);
        put(fd, ": ");
        putFlat(fd, what);
        put(fd, "\n");
    } else {
        for (int k = 0; k < KindCount; ++k) {
            put(fd, kindNames[k]);
            put(fd, " ");
            putNumber(fd, counts[k]);
            put(fd, "\n");
        }
    }
    close(fd);
}

// The counted point of the chosen kind: all other calls pass straight on.
// `n` counts the calls of the chosen kind (for "sync", fsync and fdatasync
// together).
void point(Kind kind, unsigned long n, const char *what)
{
    if (settings.at == 0 || n != settings.at)
        return;
    if (settings.stop) {
        writeReport("stopped before ", kind, n, what);
        raise(SIGSTOP);
        return;
    }
    writeReport("killed before ", kind, n, what);
    raise(SIGKILL);
}

// What a sync is about to make durable: the path of its file descriptor.
const char *describeDescriptor(int fd, char *buffer, size_t size)
{
    char link[40] = "/proc/self/fd/";
    char number[24];
    char *p = number + sizeof number;
    *--p = '\0';
    unsigned n = unsigned(fd < 0 ? 0 : fd);
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    strcat(link, p);
    const ssize_t length = readlink(link, buffer, size - 1);
    buffer[length > 0 ? length : 0] = '\0';
    return buffer;
}

// The calls of the chosen kinds so far: for "sync" fsync and fdatasync
// together, for "entry" every rename, unlink and link.
unsigned long syncCount()
{
    unsigned long n = 0;
    for (int k = Fsync; k < KindCount; ++k)
        n += settings.syncChosen[k] ? counts[k] : 0;
    return n;
}

// A change of a folder entry: counted like a sync, described by its path.
void countedEntry(Kind kind, const char *path)
{
    initialise();
    ++counts[kind];
    if (settings.syncChosen[kind])
        point(kind, syncCount(), path ? path : "");
}

template<typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int countedSync(Kind kind, int fd, SyncFunction real)
{
    initialise();
    ++counts[kind];
    if (settings.syncChosen[kind]) {
        char path[512];
        point(kind, syncCount(), describeDescriptor(fd, path, sizeof path));
    }
    return real(fd);
}

// Read before main(): the program may start a thread of its own later.
__attribute__((constructor)) void initialiseEarly()
{
    initialise();
}

// The counts of a run that ended normally, for a test to learn how many
// points the run has.
__attribute__((destructor)) void reportCounts()
{
    initialise();
    writeReport(nullptr, Step, 0, nullptr);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int sqlite3_step(sqlite3_stmt *statement)
{
    // The SQLite driver is a plugin that loads libsqlite3 privately: the
    // library is found by name among the loaded ones, not by RTLD_NEXT.
    static StepFunction real = nullptr;
    static SqlFunction sql = nullptr;
    if (!real) {
        void *library = dlopen("libsqlite3.so.0", RTLD_NOLOAD | RTLD_LAZY);
        if (library) {
            real = reinterpret_cast<StepFunction>(dlsym(library, "sqlite3_step"));
            sql = reinterpret_cast<SqlFunction>(dlsym(library, "sqlite3_sql"));
        }
        if (!real) {
            put(STDERR_FILENO, "dbupdate_killer: sqlite3_step not found in libsqlite3.so.0\n");
            abort();
        }
    }
    initialise();
    ++counts[Step];
    if (settings.stepChosen) {
        // SQLite's own statements (reading the schema, for one) keep no text.
        const char *text = sql ? sql(statement) : nullptr;
        if (!settings.match)
            point(Step, counts[Step], text ? text : "(a statement of SQLite's own)");
        else if (equals(text, settings.match))
            point(Step, ++matchedSteps, text);
    }
    return real(statement);
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    static const auto real = reinterpret_cast<SyncFunction>(dlsym(RTLD_NEXT, "fsync"));
    return countedSync(Fsync, fd, real);
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    static const auto real = reinterpret_cast<SyncFunction>(dlsym(RTLD_NEXT, "fdatasync"));
    return countedSync(Fdatasync, fd, real);
}

__attribute__((visibility("default"))) int rename(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    countedEntry(Rename, from);
    return real(from, to);
}

__attribute__((visibility("default"))) int renameat(
    int fromDir, const char *from, int toDir, const char *to)
{
    static const auto real = next<int (*)(int, const char *, int, const char *)>("renameat");
    countedEntry(Rename, from);
    return real(fromDir, from, toDir, to);
}

__attribute__((visibility("default"))) int renameat2(
    int fromDir, const char *from, int toDir, const char *to, unsigned flags)
{
    static const auto real
        = next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    countedEntry(Rename, from);
    return real(fromDir, from, toDir, to, flags);
}

__attribute__((visibility("default"))) int unlink(const char *path)
{
    static const auto real = next<int (*)(const char *)>("unlink");
    countedEntry(Unlink, path);
    return real(path);
}

__attribute__((visibility("default"))) int unlinkat(int dir, const char *path, int flags)
{
    static const auto real = next<int (*)(int, const char *, int)>("unlinkat");
    countedEntry(Unlink, path);
    return real(dir, path, flags);
}

__attribute__((visibility("default"))) int link(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("link");
    countedEntry(Link, to);
    return real(from, to);
}

__attribute__((visibility("default"))) int linkat(
    int fromDir, const char *from, int toDir, const char *to, int flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, int)>("linkat");
    countedEntry(Link, to);
    return real(fromDir, from, toDir, to, flags);
}

} // extern "C"
