#include "profile/ProfileCache.h"

#include "profile/ProfileDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace profile::detail {

namespace {

// A file larger than this is reported unreadable instead of exhausting memory.
constexpr qsizetype kMaxFileSize = qsizetype(1) << 30;
// The parsed files kept for reuse: a few, and not many bytes beyond the one
// in use, since a parsed file costs a small multiple of its size.
constexpr std::size_t kCacheEntries = 4;
constexpr qsizetype kCacheBytes = qsizetype(128) << 20;

struct Cache {
    std::vector<std::unique_ptr<Entry>> entries;
    std::uint64_t clock = 0;
};

Cache &cache()
{
    static Cache c;
    return c;
}

void evict(Cache &c, const Entry *keep)
{
    auto bytes = [&] {
        qsizetype total = 0;
        for (const auto &e : c.entries) {
            if (e.get() != keep && e->doc)
                total += e->doc->byteSize();
        }
        return total;
    };
    while (c.entries.size() > kCacheEntries || bytes() > kCacheBytes) {
        auto victim = c.entries.end();
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
            if ((*it)->pins > 0 || it->get() == keep)
                continue;
            if (victim == c.entries.end() || (*it)->lastUse < (*victim)->lastUse)
                victim = it;
        }
        if (victim == c.entries.end())
            return;
        c.entries.erase(victim);
    }
}

// Reads the whole file at path into a parsed form, or says why not.
void readAndParse(Entry &e)
{
    auto fail = [&](FileStatus::Kind kind, const QString &reason) {
        e.status.kind = kind;
        e.status.reason = reason;
        e.doc = std::make_shared<Document>(Document::parse(QByteArray()));
    };
    if (e.path.isEmpty()) {
        fail(FileStatus::Kind::Missing, QString());
        return;
    }
    // Non-blocking, so that a FIFO at the path cannot hang the open.
    const int fd = ::open(e.path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        e.stamp = statStamp(e.path); // so that a chmod later shows
        if (err == ENOENT || err == ENOTDIR)
            fail(FileStatus::Kind::Missing, QString());
        else
            fail(FileStatus::Kind::Unreadable, systemReason(err));
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        fail(FileStatus::Kind::Unreadable, systemReason(err));
        return;
    }
    e.stamp = Stamp::of(st);
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(FileStatus::Kind::Unreadable, systemReason(EISDIR));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(FileStatus::Kind::Unreadable, QStringLiteral("通常のファイルではありません"));
        return;
    }
    if (st.st_size > kMaxFileSize) {
        ::close(fd);
        fail(FileStatus::Kind::Unreadable, systemReason(EFBIG));
        return;
    }
    // One byte more than the file holds, so that the read that finds its
    // end is the first read that comes back short.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // The file grew since fstat: read on.
            if (bytes.size() > kMaxFileSize) {
                ::close(fd);
                fail(FileStatus::Kind::Unreadable, systemReason(EFBIG));
                return;
            }
            bytes.resize(std::max<qsizetype>(4096, bytes.size() * 2));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            fail(FileStatus::Kind::Unreadable, systemReason(err));
            return;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    e.doc = std::make_shared<Document>(Document::parse(std::move(bytes)));
    e.status.kind = FileStatus::Kind::Ok;
}

void load(Entry &e)
{
    e.status = FileStatus();
    e.stamp = Stamp();
    // The old parse goes first: a re-read never holds two of the same file.
    e.doc.reset();
    try {
        readAndParse(e);
    } catch (const std::bad_alloc &) {
        // Too large for the memory we may have: the file is unreadable, and
        // what was read so far is given back.
        e.doc.reset();
        e.stamp = Stamp(); // so that the next look tries again
        e.status.kind = FileStatus::Kind::Unreadable;
        e.status.reason = systemReason(ENOMEM);
        e.doc = std::make_shared<Document>(Document::parse(QByteArray()));
    }
}

} // namespace

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

Stamp Stamp::of(const struct stat &st)
{
    Stamp s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

bool operator==(const Stamp &a, const Stamp &b)
{
    if (a.exists != b.exists)
        return false;
    return !a.exists
        || (a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec
            && a.mtime.tv_nsec == b.mtime.tv_nsec && a.ctime.tv_sec == b.ctime.tv_sec
            && a.ctime.tv_nsec == b.ctime.tv_nsec);
}

Stamp statStamp(const QByteArray &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return Stamp();
    return Stamp::of(st);
}

Entry &entryFor(const QByteArray &path)
{
    Cache &c = cache();
    for (auto &e : c.entries) {
        if (e->path == path) {
            e->lastUse = ++c.clock;
            return *e;
        }
    }
    c.entries.push_back(std::make_unique<Entry>());
    Entry &e = *c.entries.back();
    e.path = QByteArray(path.constData(), path.size()); // the caller's may be raw data
    e.lastUse = ++c.clock;
    evict(c, &e);
    return e;
}

void refresh(Entry &e, bool trustPins)
{
    if (e.doc && trustPins && e.pins > 0)
        return;
    if (e.doc && statStamp(e.path) == e.stamp)
        return;
    load(e);
    evict(cache(), &e);
}

void unpin(const QByteArray &path)
{
    for (auto &e : cache().entries) {
        if (e->path == path && e->pins > 0) {
            --e->pins;
            break;
        }
    }
}

} // namespace profile::detail
