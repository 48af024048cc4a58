#include "profile/ReplaceFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace profile::detail {

namespace {

// The steps of a write, as the reason for a failure names them.
const QString kCreateTemp = QStringLiteral("一時ファイルを作れませんでした");
const QString kWriteTemp = QStringLiteral("一時ファイルに書き込めませんでした");
const QString kSyncTemp = QStringLiteral("一時ファイルをディスクに書き出せませんでした");
const QString kRename = QStringLiteral("一時ファイルでファイルを置き換えられませんでした");
const QString kSyncFolder = QStringLiteral("フォルダーをディスクに書き出せませんでした");
const QString kOpenFolder = QStringLiteral("フォルダーを開けませんでした");
const QString kOpenFile = QStringLiteral("ファイルを書き込み用に開けませんでした");
const QString kReadOld = QStringLiteral("ファイルの今の内容を読み込めませんでした");
const QString kMakeCopy = QStringLiteral("復元用コピーを作れませんでした");
const QString kWriteFile = QStringLiteral("ファイルに書き込めませんでした");
const QString kTruncate = QStringLiteral("ファイルの長さを合わせられませんでした");
const QString kSyncFile = QStringLiteral("ファイルをディスクに書き出せませんでした");
const QString kChanged = QStringLiteral("ファイルが他のプログラムによって変更されました");

QString stepFailed(const QString &step, int err)
{
    return step + QStringLiteral(": ") + systemReason(err);
}

QString nativePath(const QByteArray &path)
{
    return QDir::toNativeSeparators(QFile::decodeName(path));
}

class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    { }
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Removes a name in a folder when it goes out of scope, unless released.
class Unlinker {
public:
    Unlinker(int dir, QByteArray name)
        : m_dir(dir),
          m_name(std::move(name))
    { }
    ~Unlinker()
    {
        if (!m_name.isEmpty())
            ::unlinkat(m_dir, m_name.constData(), 0);
    }
    Unlinker(const Unlinker &) = delete;
    Unlinker &operator=(const Unlinker &) = delete;
    void release() { m_name.clear(); }

private:
    int m_dir;
    QByteArray m_name;
};

// Writes all of [p, p + n) at offset (or at the file position when offset
// is negative). Returns 0 or the errno of the write that failed; done says
// how many bytes went out.
int writeAll(int fd, const char *p, qsizetype n, off_t offset, qsizetype &done)
{
    done = 0;
    while (done < n) {
        const std::size_t want = std::size_t(n - done);
        const ssize_t r = offset < 0 ? ::write(fd, p + done, want) : ::pwrite(fd, p + done, want, offset + done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (r == 0)
            return EIO;
        done += qsizetype(r);
    }
    return 0;
}

int syncFd(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// A folder's sync: a file system that cannot sync folders says EINVAL.
int syncFolder(int dir)
{
    const int err = syncFd(dir);
    return err == EINVAL ? 0 : err;
}

// The editor is the process that saves: a write beyond the file size limit
// (ulimit -f) must fail with EFBIG, so that the save is reported as failed
// and the file stays, instead of SIGXFSZ killing the program with its edits.
// Only the default disposition is changed, so that a host process that chose
// its own keeps it; it is looked at before every save because a caller may
// set it back in between.
void ignoreFileSizeSignal()
{
    struct sigaction now { };
    if (::sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
}

QByteArray baseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

long nameMaxOf(int dir)
{
    const long n = ::fpathconf(dir, _PC_NAME_MAX);
    return n > 0 ? n : NAME_MAX;
}

// The first bytes of name, at most limit of them, cut where a UTF-8
// sequence begins so that a shortened name stays readable.
QByteArray cutName(const QByteArray &name, qsizetype limit)
{
    if (limit <= 0)
        return QByteArray();
    qsizetype n = std::min(limit, name.size());
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    return name.left(n);
}

QByteArray hashOf(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(16);
}

// Temporary files are ".<stem>.quillmere-<pid>-<8 hex digits>.tmp", the stem
// cut so that the name fits the folder's NAME_MAX whatever the pid.
constexpr char kTempTag[] = ".quillmere-";
constexpr qsizetype kTempFixed = 1 + qsizetype(sizeof kTempTag - 1) + 10 + 1 + 8 + 4;

// The start shared by every temporary name of name; empty when none fits.
QByteArray tempPrefix(const QByteArray &name, long nameMax)
{
    if (nameMax < kTempFixed)
        return QByteArray();
    return '.' + cutName(name, nameMax - kTempFixed) + kTempTag;
}

bool isTempTail(QByteArrayView tail)
{
    const qsizetype dash = tail.indexOf('-');
    if (dash < 1 || dash > 10 || tail.size() != dash + 1 + 8 + 4 || !tail.endsWith(".tmp"))
        return false;
    for (qsizetype i = 0; i < dash; ++i) {
        if (tail[i] < '0' || tail[i] > '9')
            return false;
    }
    for (qsizetype i = dash + 1; i < dash + 9; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(tail[i])))
            return false;
    }
    return true;
}

// Removes our temporary files of that prefix that no live save holds: each
// save holds an flock on its own while it lives, so a lock we can take
// belongs to a save that died (a kill, a power loss), whatever became of
// its pid since.
void removeStaleTemps(int dir, const QByteArray &prefix)
{
    const int listFd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return;
    }
    std::vector<QByteArray> stale;
    while (const dirent *ent = ::readdir(d)) {
        const QByteArrayView name(ent->d_name);
        if (name.startsWith(prefix) && isTempTail(name.sliced(prefix.size())))
            stale.emplace_back(name.data(), name.size());
    }
    ::closedir(d);
    for (const QByteArray &name : stale) {
        Fd f(::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st, now;
        if (!f || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::flock(f.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev
            && now.st_ino == st.st_ino)
            ::unlinkat(dir, name.constData(), 0);
    }
}

struct Xattr {
    QByteArray name;
    QByteArray value;
};

// The names in a listxattr buffer.
std::vector<QByteArray> splitNames(const QByteArray &list)
{
    std::vector<QByteArray> out;
    for (qsizetype i = 0; i < list.size();) {
        const qsizetype end = list.indexOf('\0', i);
        const qsizetype stop = end < 0 ? list.size() : end;
        if (stop > i)
            out.push_back(list.mid(i, stop - i));
        i = stop + 1;
    }
    return out;
}

// Calls get(buffer, size) the way the xattr calls want: first for the size,
// then again while the value grows in between. Returns false with errno set.
template <typename Get>
bool readSized(QByteArray &out, Get get)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return false;
        out.resize(qsizetype(size));
        const ssize_t got = get(out.data(), std::size_t(out.size()));
        if (got >= 0) {
            out.truncate(qsizetype(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    errno = ERANGE;
    return false;
}

bool unsupported(int err)
{
    return err == ENOTSUP || err == EOPNOTSUPP;
}

// The extended attributes of the file at path that we can read (the ACL is
// system.posix_acl_access); false when one that is listed cannot be read.
bool readXattrs(const QByteArray &path, std::vector<Xattr> &out)
{
    QByteArray list;
    if (!readSized(list, [&](char *buf, std::size_t n) { return ::listxattr(path.constData(), buf, n); }))
        return unsupported(errno);
    for (QByteArray &name : splitNames(list)) {
        Xattr x{std::move(name), QByteArray()};
        const char *n = x.name.constData();
        if (!readSized(x.value,
                       [&](char *buf, std::size_t size) { return ::getxattr(path.constData(), n, buf, size); }))
            return false;
        out.push_back(std::move(x));
    }
    return true;
}

// Gives the file open at fd exactly the extended attributes in wanted: the
// ones it got at its creation (a folder's default ACL) and the old file
// lacks go, the old file's are set.
bool applyXattrs(int fd, const std::vector<Xattr> &wanted)
{
    QByteArray list;
    if (!readSized(list, [&](char *buf, std::size_t n) { return ::flistxattr(fd, buf, n); }))
        return unsupported(errno) && wanted.empty();
    for (const QByteArray &name : splitNames(list)) {
        const bool keep = std::any_of(wanted.begin(), wanted.end(), [&](const Xattr &x) { return x.name == name; });
        if (!keep && ::fremovexattr(fd, name.constData()) != 0)
            return false;
    }
    for (const Xattr &x : wanted) {
        QByteArray now;
        const char *n = x.name.constData();
        if (readSized(now, [&](char *buf, std::size_t size) { return ::fgetxattr(fd, n, buf, size); })
            && now == x.value)
            continue;
        if (::fsetxattr(fd, n, x.value.constData(), std::size_t(x.value.size()), 0) != 0)
            return false;
    }
    return true;
}

// Gives the temporary file at fd the old file's owner, group, mode and
// extended attributes. False when we may not (another user's file, a group
// we are not in, an attribute we cannot read or set): a rename would then
// change what the file is.
bool copyIdentity(int fd, const QByteArray &target, const struct stat &old)
{
    std::vector<Xattr> xattrs;
    if (!readXattrs(target, xattrs))
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if ((st.st_uid != old.st_uid || st.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // After the owner, which clears the set-id bits; before the ACL, whose
    // mask then sets the group bits as the old file has them.
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        return false;
    if (!applyXattrs(fd, xattrs))
        return false;
    return ::fstat(fd, &st) == 0 && st.st_uid == old.st_uid && st.st_gid == old.st_gid
        && (st.st_mode & 07777) == (old.st_mode & 07777);
}

QByteArray recoveryTag()
{
    return QByteArrayLiteral(".quillmere-recovery");
}

// The recovery copy beside a file of that name: "<name>.quillmere-recovery",
// or with the name cut and its hash added when that does not fit.
QByteArray besideCopyName(const QByteArray &name, long nameMax)
{
    const QByteArray tag = recoveryTag();
    if (name.size() + tag.size() <= nameMax)
        return name + tag;
    return cutName(name, nameMax - tag.size() - 17) + '-' + hashOf(name) + tag;
}

// The program's folder for recovery copies in the user's cache folder.
QByteArray cacheCopyFolder()
{
    QByteArray base = qgetenv("XDG_CACHE_HOME");
    if (!base.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/'))
            return QByteArray();
        base = home + "/.cache";
    }
    return base + "/quillmere/recovery";
}

// The copy for the file whose absolute path is absolute, in the cache folder:
// the path's hash keeps files of one name in different folders apart.
QByteArray cacheCopyPath(const QByteArray &absolute)
{
    const QByteArray folder = cacheCopyFolder();
    if (folder.isEmpty())
        return QByteArray();
    return folder + '/' + hashOf(absolute) + '-' + besideCopyName(baseName(absolute), NAME_MAX - 17);
}

QByteArray absoluteTarget(const QByteArray &target)
{
    char *real = ::realpath(folderOf(target).constData(), nullptr);
    if (!real)
        return QByteArray();
    QByteArray folder(real);
    std::free(real);
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + baseName(target);
}

// The two places where a recovery copy of target may be.
struct CopyPlaces {
    QByteArray beside; // a name in target's folder
    QByteArray cache;  // a path
};

CopyPlaces copyPlaces(const QByteArray &target, long nameMax)
{
    return {besideCopyName(baseName(target), nameMax), cacheCopyPath(absoluteTarget(target))};
}

bool exists(int dir, const QByteArray &name)
{
    struct stat st;
    return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Creates every missing folder of path, private to the user.
bool makeFolders(const QByteArray &path)
{
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            return true;
    }
}

// A recovery copy of a file's old bytes, synced, with its folder.
struct RecoveryCopy {
    int dir = AT_FDCWD; // the folder that holds it
    QByteArray name;    // in dir
    QByteArray shown;   // its path, for the user
    Fd folder;          // owned when the copy is in the cache folder
};

// Writes the copy: beside the file when we may create files there, else in
// the cache folder. Returns 0 or the errno of the step that failed.
int writeRecoveryCopy(int dir, const QByteArray &target, const CopyPlaces &places, const QByteArray &old,
                      mode_t oldMode, RecoveryCopy &copy)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    Fd f(::openat(dir, places.beside.constData(), flags, 0600));
    int err = errno;
    if (f) {
        copy.dir = dir;
        copy.name = places.beside;
        copy.shown = folderOf(target) + '/' + places.beside;
    } else if (!places.cache.isEmpty()) {
        const QByteArray folder = folderOf(places.cache);
        if (!makeFolders(folder))
            return errno;
        copy.folder.reset(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!copy.folder)
            return errno;
        f.reset(::openat(copy.folder.get(), baseName(places.cache).constData(), flags, 0600));
        if (!f)
            return errno;
        copy.dir = copy.folder.get();
        copy.name = baseName(places.cache);
        copy.shown = places.cache;
    } else {
        return err;
    }
    Unlinker drop(copy.dir, copy.name);
    // Readable by those who may read the file; writable by us only.
    ::fchmod(f.get(), (oldMode & 0444) | 0600);
    qsizetype done = 0;
    if ((err = writeAll(f.get(), old.constData(), old.size(), -1, done)) != 0)
        return err;
    if ((err = syncFd(f.get())) != 0)
        return err;
    if ((err = syncFolder(copy.dir)) != 0)
        return err;
    drop.release();
    return 0;
}

enum class Route { Done, InPlace };

// The atomic replace. Route::InPlace when a rename cannot keep the file what
// it is, with nothing changed yet; else Done, with result filled in.
Route replaceByRename(int dir, bool dirSyncable, const QByteArray &path, const QByteArray &target,
                      const QByteArray &name, const QByteArray &prefix, const QByteArray &bytes, const Stamp &expected,
                      const struct stat *old, ReplaceResult &result)
{
    Fd tmp;
    QByteArray tmpName;
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && !tmp; ++attempt) {
        tmpName = prefix + QByteArray::number(::getpid()) + '-'
            + QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') + ".tmp";
        // A replacement gets its mode below, and is private until then; a
        // new file gets what any new file in that folder gets.
        tmp.reset(::openat(dir, tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666));
        if (!tmp) {
            err = errno;
            if (err != EEXIST)
                break;
            continue;
        }
        // Held while we live, so that no other save takes it for a leftover;
        // one that got in first has unlinked it, so try another name.
        struct stat st;
        if (::flock(tmp.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(tmp.get(), &st) != 0 || st.st_nlink == 0) {
            tmp.reset();
            err = EEXIST;
        }
    }
    if (!tmp) {
        // A folder we may not create files in, while the file itself may be
        // written: write into the file.
        if (old && (err == EACCES || err == EPERM || err == ENAMETOOLONG))
            return Route::InPlace;
        result.reason = stepFailed(kCreateTemp, err);
        return Route::Done;
    }
    Unlinker drop(dir, tmpName);
    if (old && !copyIdentity(tmp.get(), target, *old))
        return Route::InPlace;

    qsizetype done = 0;
    if ((err = writeAll(tmp.get(), bytes.constData(), bytes.size(), -1, done)) != 0) {
        result.reason = stepFailed(kWriteTemp, err);
        return Route::Done;
    }
    if ((err = syncFd(tmp.get())) != 0) {
        result.reason = stepFailed(kSyncTemp, err);
        return Route::Done;
    }
    struct stat mine;
    if (::fstat(tmp.get(), &mine) != 0) {
        result.reason = stepFailed(kWriteTemp, errno);
        return Route::Done;
    }
    // Another program's change since the bytes were read would be lost.
    if (!(statStamp(path) == expected)) {
        result.reason = kChanged;
        return Route::Done;
    }
    int renamed;
    if (old) {
        renamed = ::renameat(dir, tmpName.constData(), dir, name.constData());
    } else {
        // A file that another program created in the meantime stays.
        renamed = ::renameat2(dir, tmpName.constData(), dir, name.constData(), RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS))
            renamed = ::renameat(dir, tmpName.constData(), dir, name.constData());
    }
    if (renamed != 0) {
        err = errno;
        // A sticky folder, a file mounted on its own: it may still be
        // written into.
        if (old && (err == EPERM || err == EACCES || err == EBUSY))
            return Route::InPlace;
        result.reason = err == EEXIST ? kChanged : stepFailed(kRename, err);
        return Route::Done;
    }
    drop.release();
    result.written = true;
    result.ok = true;
    if (dirSyncable && (err = syncFolder(dir)) != 0) {
        result.ok = false;
        result.reason = stepFailed(kSyncFolder, err)
            + QStringLiteral("\nファイルは新しい内容になりましたが、電源が切れるなどすると元に戻るおそれがあります。");
    }
    // The stamp is our file's, from our own descriptor: the rename changed
    // only its change time. A program that replaced or wrote the file since
    // makes it differ from what the path shows, and then it is read again.
    struct stat now;
    if (::fstat(tmp.get(), &now) == 0 && now.st_size == mine.st_size && now.st_mtim.tv_sec == mine.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == mine.st_mtim.tv_nsec) {
        result.stamp = Stamp::of(now);
        result.stampKnown = statStamp(path) == result.stamp;
    }
    return Route::Done;
}

// Writes bytes into the file itself, guarded by a recovery copy of its old
// bytes that is removed once the new ones are synced.
ReplaceResult writeInPlace(int dir, const QByteArray &path, const QByteArray &target, const QByteArray &bytes,
                           const Stamp &expected, long nameMax)
{
    ReplaceResult result;
    Fd f(::open(target.constData(), O_RDWR | O_CLOEXEC));
    if (!f) {
        result.reason = stepFailed(kOpenFile, errno);
        return result;
    }
    struct stat st;
    if (::fstat(f.get(), &st) != 0) {
        result.reason = stepFailed(kOpenFile, errno);
        return result;
    }
    if (!(Stamp::of(st) == expected)) {
        result.reason = kChanged;
        return result;
    }
    // The old bytes as they are on disk now, for the copy.
    QByteArray old(qsizetype(st.st_size), Qt::Uninitialized);
    for (qsizetype got = 0; got < old.size();) {
        const ssize_t n = ::pread(f.get(), old.data() + got, std::size_t(old.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result.reason = stepFailed(kReadOld, n < 0 ? errno : EIO);
            return result;
        }
        got += n;
    }

    // A copy left by an earlier write may hold the only good bytes: it is
    // never overwritten, and it is for the user to look at.
    const CopyPlaces places = copyPlaces(target, nameMax);
    const QByteArray leftover = exists(dir, places.beside)          ? folderOf(target) + '/' + places.beside
        : !places.cache.isEmpty() && exists(AT_FDCWD, places.cache) ? places.cache
                                                                    : QByteArray();
    if (!leftover.isEmpty()) {
        result.reason = QStringLiteral("以前の保存で作られた復元用コピーが残っています: %1\n"
                                       "内容を確かめてから、移すか削除してください。")
                            .arg(nativePath(leftover));
        return result;
    }
    RecoveryCopy copy;
    if (const int err = writeRecoveryCopy(dir, target, places, old, st.st_mode, copy)) {
        result.reason = stepFailed(kMakeCopy, err) + QStringLiteral("\nファイルは元のままです。");
        return result;
    }

    // From here on a failure puts the old bytes back where it can; bytes up
    // to dirty may differ from them.
    qsizetype dirty = 0;
    auto failed = [&](const QString &step, int err) {
        qsizetype done = 0;
        const qsizetype back = std::min(dirty, old.size());
        const bool restored = writeAll(f.get(), old.constData(), back, 0, done) == 0
            && ::ftruncate(f.get(), off_t(old.size())) == 0 && syncFd(f.get()) == 0;
        result.reason = stepFailed(step, err);
        if (restored) {
            ::unlinkat(copy.dir, copy.name.constData(), 0);
            result.reason += QStringLiteral("\nファイルは元のままです。");
        } else {
            result.reason += QStringLiteral("\nファイルの内容が壊れているおそれがあります。元の内容の復元用コピー: %1")
                                 .arg(nativePath(copy.shown));
        }
        return result;
    };
    qsizetype done = 0;
    if (const int err = writeAll(f.get(), bytes.constData(), bytes.size(), 0, done)) {
        dirty = done;
        return failed(kWriteFile, err);
    }
    dirty = std::max(bytes.size(), old.size());
    if (::ftruncate(f.get(), off_t(bytes.size())) != 0)
        return failed(kTruncate, errno);
    if (const int err = syncFd(f.get()))
        return failed(kSyncFile, err);
    ::unlinkat(copy.dir, copy.name.constData(), 0);
    result.written = true;
    result.ok = true;
    if (::fstat(f.get(), &st) == 0) {
        result.stamp = Stamp::of(st);
        result.stampKnown = statStamp(path) == result.stamp;
    }
    return result;
}

} // namespace

QByteArray resolveTarget(const QByteArray &path)
{
    QByteArray p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(p.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(p.constData(), buf, sizeof buf);
        if (n <= 0)
            return p;
        QByteArray link(buf, qsizetype(n));
        if (!link.startsWith('/')) {
            const qsizetype slash = p.lastIndexOf('/');
            link = (slash >= 0 ? p.left(slash + 1) : QByteArray()) + link;
        }
        p = link;
    }
    return p;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// access() says yes to root for any file, so a file that grants write
// permission to no one counts as read-only too: a user who made it so meant
// it not to be written.
int notWritable(const QByteArray &target)
{
    struct stat st;
    if (::stat(target.constData(), &st) != 0)
        return 0;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EACCES;
    return ::access(target.constData(), W_OK) == 0 ? 0 : errno;
}

ReplaceResult replaceFile(const QByteArray &path, const QByteArray &target, const QByteArray &bytes,
                          const Stamp &expected)
{
    ignoreFileSizeSignal();
    ReplaceResult result;
    const QByteArray folder = folderOf(target);
    const QByteArray name = baseName(target);
    // The folder by descriptor: the temporary name then only has to fit
    // NAME_MAX, whatever the length of the path. One we may not list is
    // still good for creating files in, but cannot be synced.
    bool dirSyncable = true;
    Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir && errno == EACCES) {
        dir.reset(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        dirSyncable = false;
    }
    if (!dir) {
        result.reason = stepFailed(kOpenFolder, errno);
        return result;
    }
    struct stat old;
    const bool existing = ::fstatat(dir.get(), name.constData(), &old, 0) == 0;
    const long nameMax = nameMaxOf(dir.get());
    const QByteArray prefix = tempPrefix(name, nameMax);
    if (!prefix.isEmpty() && dirSyncable)
        removeStaleTemps(dir.get(), prefix);

    // A rename would split a file's hard links.
    const bool inPlace = existing && (old.st_nlink > 1 || prefix.isEmpty());
    if (!inPlace) {
        if (prefix.isEmpty()) {
            result.reason = stepFailed(kCreateTemp, ENAMETOOLONG);
            return result;
        }
        if (replaceByRename(dir.get(), dirSyncable, path, target, name, prefix, bytes, expected,
                            existing ? &old : nullptr, result)
            == Route::Done)
            return result;
    }
    return writeInPlace(dir.get(), path, target, bytes, expected, nameMax);
}

QByteArray recoveryCopyPath(const QByteArray &path)
{
    if (path.isEmpty())
        return QByteArray();
    const QByteArray target = resolveTarget(path);
    Fd dir(::open(folderOf(target).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return QByteArray();
    const CopyPlaces places = copyPlaces(target, nameMaxOf(dir.get()));
    if (exists(dir.get(), places.beside))
        return folderOf(target) + '/' + places.beside;
    if (!places.cache.isEmpty() && exists(AT_FDCWD, places.cache))
        return places.cache;
    return QByteArray();
}

} // namespace profile::detail
