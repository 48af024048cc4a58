// A preload library for the save's reliability tests: it stands in front of
// a few system calls and fails or interrupts them while an environment
// variable asks for it, and passes them through otherwise.
//
//   QUILLMERE_FAULT_SYNC=<errno>:file|dir|<path>
//                                           fsync and fdatasync of a regular
//                                           file (of a folder, of the file at
//                                           path) fail with errno
//   QUILLMERE_FAULT_CRASH_WRITE=<path>      a write into the file at path
//                                           writes half its bytes, then the
//                                           process ends at once (_exit 86)
//   QUILLMERE_FAULT_NO_TMPFILE=1            an open with O_TMPFILE fails
//                                           with EOPNOTSUPP, as on a file
//                                           system without unnamed files
//   QUILLMERE_FAULT_AFTER_RENAME=<path>     right after the next rename, the
//                                           file at path is renamed onto the
//                                           same target, as another program
//                                           replacing it would (once)

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool isFileAt(int fd, const char *path)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    return std::strcmp(target, path) == 0;
}

// The errno that a sync of fd is to fail with, or 0.
int syncFault(int fd)
{
    const char *rule = std::getenv("QUILLMERE_FAULT_SYNC");
    if (!rule)
        return 0;
    const char *colon = std::strchr(rule, ':');
    if (!colon)
        return 0;
    const char *what = colon + 1;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return 0;
    bool hit;
    if (what[0] == '/')
        hit = isFileAt(fd, what);
    else if (std::strcmp(what, "dir") == 0)
        hit = S_ISDIR(st.st_mode);
    else
        hit = S_ISREG(st.st_mode);
    return hit ? std::atoi(rule) : 0;
}

bool crashesOnWrite(int fd)
{
    const char *path = std::getenv("QUILLMERE_FAULT_CRASH_WRITE");
    return path && isFileAt(fd, path);
}

bool refusesTmpfile(int flags)
{
    if ((flags & O_TMPFILE) != O_TMPFILE || !std::getenv("QUILLMERE_FAULT_NO_TMPFILE"))
        return false;
    errno = EOPNOTSUPP;
    return true;
}

// After a rename onto (dir, name) that worked: another program's replace.
void afterRename(int dir, const char *name)
{
    const char *other = std::getenv("QUILLMERE_FAULT_AFTER_RENAME");
    if (!other)
        return;
    static auto next = real<int (*)(int, const char *, int, const char *)>("renameat");
    const int saved = errno;
    char copy[4096];
    std::snprintf(copy, sizeof copy, "%s", other);
    ::unsetenv("QUILLMERE_FAULT_AFTER_RENAME");
    next(AT_FDCWD, copy, dir, name);
    errno = saved;
}

} // namespace

extern "C" {

// Tells a test that the library is in place.
int quillmere_faultinject_loaded()
{
    return 1;
}

int fsync(int fd)
{
    static auto next = real<int (*)(int)>("fsync");
    if (const int err = syncFault(fd)) {
        errno = err;
        return -1;
    }
    return next(fd);
}

int fdatasync(int fd)
{
    static auto next = real<int (*)(int)>("fdatasync");
    if (const int err = syncFault(fd)) {
        errno = err;
        return -1;
    }
    return next(fd);
}

ssize_t write(int fd, const void *buf, size_t count)
{
    static auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
    if (count > 1 && crashesOnWrite(fd)) {
        next(fd, buf, count / 2);
        ::_exit(86);
    }
    return next(fd, buf, count);
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    static auto next = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (count > 1 && crashesOnWrite(fd)) {
        next(fd, buf, count / 2, offset);
        ::_exit(86);
    }
    return next(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off_t offset)
{
    return pwrite(fd, buf, count, offset);
}

// open and openat, under both of glibc's names, for O_TMPFILE. The mode is
// there only when the flags ask for one.
#define QUILLMERE_MODE_ARG(flags)                                                                                      \
    mode_t mode = 0;                                                                                                   \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {                                                                           \
        va_list ap;                                                                                                    \
        va_start(ap, flags);                                                                                           \
        mode = mode_t(va_arg(ap, int));                                                                                \
        va_end(ap);                                                                                                    \
    }

int open(const char *path, int flags, ...)
{
    QUILLMERE_MODE_ARG(flags)
    static auto next = real<int (*)(const char *, int, ...)>("open");
    return refusesTmpfile(flags) ? -1 : next(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    QUILLMERE_MODE_ARG(flags)
    static auto next = real<int (*)(const char *, int, ...)>("open64");
    return refusesTmpfile(flags) ? -1 : next(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
    QUILLMERE_MODE_ARG(flags)
    static auto next = real<int (*)(int, const char *, int, ...)>("openat");
    return refusesTmpfile(flags) ? -1 : next(dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...)
{
    QUILLMERE_MODE_ARG(flags)
    static auto next = real<int (*)(int, const char *, int, ...)>("openat64");
    return refusesTmpfile(flags) ? -1 : next(dir, path, flags, mode);
}

int rename(const char *from, const char *to)
{
    static auto next = real<int (*)(const char *, const char *)>("rename");
    const int r = next(from, to);
    if (r == 0)
        afterRename(AT_FDCWD, to);
    return r;
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    static auto next = real<int (*)(int, const char *, int, const char *)>("renameat");
    const int r = next(fromDir, from, toDir, to);
    if (r == 0)
        afterRename(toDir, to);
    return r;
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags)
{
    static auto next = real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    const int r = next(fromDir, from, toDir, to, flags);
    if (r == 0)
        afterRename(toDir, to);
    return r;
}

} // extern "C"
