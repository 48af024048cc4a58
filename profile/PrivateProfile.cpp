#include "profile/PrivateProfile.h"

#include "profile/Cp932.h"
#include "profile/ProfileDocument.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace profile {

using detail::Document;
using detail::Line;

namespace {

// A file larger than this is reported unreadable instead of exhausting memory.
constexpr qsizetype kMaxFileSize = qsizetype(1) << 30;
// The parsed files kept for reuse: a few, and not many bytes beyond the one
// in use, since a parsed file costs a small multiple of its size.
constexpr std::size_t kCacheEntries = 4;
constexpr qsizetype kCacheBytes = qsizetype(128) << 20;

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// What identifies one version of a file. A rewrite in place that keeps the
// size and lands within the file system's timestamp granularity (a clock
// tick) leaves all of it unchanged; everything else changes some field, an
// atomic replace at least the inode and the change time.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static Stamp of(const struct stat &st)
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
    friend bool operator==(const Stamp &a, const Stamp &b)
    {
        if (a.exists != b.exists)
            return false;
        return !a.exists
            || (a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec
                && a.mtime.tv_nsec == b.mtime.tv_nsec && a.ctime.tv_sec == b.ctime.tv_sec
                && a.ctime.tv_nsec == b.ctime.tv_nsec);
    }
};

Stamp statStamp(const QByteArray &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return Stamp();
    return Stamp::of(st);
}

// One parsed file, kept while its stamp holds.
struct Entry {
    QByteArray path; // as the caller gave it
    Stamp stamp;
    FileStatus status;
    std::shared_ptr<Document> doc; // null: to be read again
    int pins = 0;                  // open read scopes
    std::uint64_t lastUse = 0;
};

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

// Reads the whole file at path into a parsed form, or says why not.
void load(Entry &e)
{
    e.status = FileStatus();
    e.stamp = Stamp();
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
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // The file grew since fstat: read on.
            if (bytes.size() >= kMaxFileSize) {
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

// Makes e describe the file as it is now; a pinned entry is trusted as is
// when trustPins is set.
void refresh(Entry &e, bool trustPins)
{
    if (e.doc && trustPins && e.pins > 0)
        return;
    if (e.doc && statStamp(e.path) == e.stamp)
        return;
    load(e);
    evict(cache(), &e);
}

// An open write scope on one path; also used, unregistered, for a single
// write outside any batch.
struct Batch {
    QByteArray path;
    QByteArray target; // the file that is replaced, symbolic links followed
    const WriteBatch *owner = nullptr;
    std::shared_ptr<Document> doc;
    FileStatus status;
    Stamp stamp;
    bool failed = false;
    QString reason;
    bool mustCreate = false;

    void fail(const QString &why)
    {
        if (!failed) {
            failed = true;
            reason = why;
        }
    }
};

std::vector<std::unique_ptr<Batch>> &batches()
{
    static std::vector<std::unique_ptr<Batch>> b;
    return b;
}

Batch *findBatch(const QByteArray &path)
{
    for (auto &b : batches()) {
        if (b->path == path)
            return b.get();
    }
    return nullptr;
}

// The file a write replaces: a symbolic link is followed to its final
// target, which need not exist yet (a dangling link creates its target when
// the target's folder exists).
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

// Whether we may replace the existing file. access() says yes to root for
// any file, so a file that grants write permission to no one counts as
// read-only too: a user who made it so meant it not to be written.
bool isReadOnly(const QByteArray &target)
{
    struct stat st;
    if (::stat(target.constData(), &st) != 0)
        return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::access(target.constData(), W_OK) != 0;
}

std::unique_ptr<Batch> openBatch(const QByteArray &path)
{
    auto b = std::make_unique<Batch>();
    b->path = path;
    if (path.isEmpty()) {
        b->fail(QStringLiteral("ファイル名が空です"));
        b->doc = std::make_shared<Document>(Document::parse(QByteArray()));
        return b;
    }
    Entry &e = entryFor(path);
    refresh(e, false); // a write always looks at the file afresh
    b->doc = e.doc;
    b->status = e.status;
    b->stamp = e.stamp;
    b->target = resolveTarget(path);
    switch (e.status.kind) {
    case FileStatus::Kind::Unreadable:
        b->fail(e.status.reason);
        break;
    case FileStatus::Kind::Ok:
        if (isReadOnly(b->target))
            b->fail(systemReason(EACCES));
        break;
    case FileStatus::Kind::Missing: {
        const QByteArray folder = folderOf(b->target);
        struct stat st;
        if (::stat(folder.constData(), &st) != 0)
            b->fail(systemReason(errno));
        else if (!S_ISDIR(st.st_mode))
            b->fail(systemReason(ENOTDIR));
        else if (::access(folder.constData(), W_OK | X_OK) != 0)
            b->fail(systemReason(errno));
        break;
    }
    }
    return b;
}

// Ends a batch without writing: the parsed form goes back to the cache only
// when nothing changed it.
void discardBatch(Batch &b)
{
    if (b.path.isEmpty())
        return;
    Entry &e = entryFor(b.path);
    if (e.doc == b.doc && b.doc->changed())
        e.doc.reset();
}

WriteBatch::Result commitBatch(Batch &b)
{
    if (b.failed) {
        discardBatch(b);
        return {false, b.reason};
    }
    if (!b.doc->changed() && !b.mustCreate)
        return {true, QString()};
    auto fail = [&](const QString &why) {
        discardBatch(b);
        return WriteBatch::Result{false, why};
    };
    // Another program's change since the batch read the file would be lost.
    if (!(statStamp(b.path) == b.stamp))
        return fail(QStringLiteral("ファイルが他のプログラムによって変更されました"));
    const QByteArray bytes = b.doc->serialize();
    if (!b.mustCreate && bytes == b.doc->original()) {
        b.doc->markWritten(b.doc->original());
        return {true, QString()};
    }
    // QSaveFile takes a QString: a path whose bytes do not survive the trip
    // would name another file.
    const QString targetName = QFile::decodeName(b.target);
    if (QFile::encodeName(targetName) != b.target)
        return fail(systemReason(EILSEQ));
    QSaveFile file(targetName);
    file.setDirectWriteFallback(false);
    // Unbuffered: Qt's buffered flush takes a short write (a file size
    // limit, a full disk) for success and would commit a cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    qsizetype written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += qsizetype(n);
    }
    struct stat st;
    if (written != bytes.size() || ::fstat(file.handle(), &st) != 0 || st.st_size != bytes.size()) {
        QString why = file.errorString();
        if (file.error() == QFileDevice::NoError || why.isEmpty())
            why = systemReason(EIO);
        file.cancelWriting();
        return fail(why);
    }
    // The replacement keeps the old file's owner where we may set it (root
    // editing another user's file); QSaveFile has already copied its mode.
    struct stat old;
    if (::stat(b.target.constData(), &old) == 0 && (old.st_uid != st.st_uid || old.st_gid != st.st_gid)) {
        if (::fchown(file.handle(), old.st_uid, old.st_gid) == 0)
            ::fchmod(file.handle(), old.st_mode & 07777);
    }
    if (!file.commit())
        return fail(file.errorString());
    b.doc->markWritten(bytes);
    Entry &e = entryFor(b.path);
    e.doc = b.doc;
    e.status = FileStatus{FileStatus::Kind::Ok, QString()};
    e.stamp = statStamp(b.path);
    return {true, QString()};
}

QByteArray pathOf(const char *fileName)
{
    return fileName ? QByteArray(fileName) : QByteArray();
}

bool hasLineBreak(const char *s)
{
    return s && (std::strchr(s, '\r') || std::strchr(s, '\n'));
}

// Runs one write on the file's open batch, or alone as a batch of one.
template <typename Edit>
bool runWrite(const char *fileName, Edit edit)
{
    const QByteArray path = pathOf(fileName);
    if (Batch *b = findBatch(path))
        return !b->failed && edit(*b);
    const std::unique_ptr<Batch> b = openBatch(path);
    if (b->failed || !edit(*b)) {
        discardBatch(*b);
        return false;
    }
    return commitBatch(*b).ok;
}

const QString kLineBreakRefused = QStringLiteral("改行を含む名前や値は書き込めません");
const QString kNoSection = QStringLiteral("セクション名がありません");

Document &docForRead(const char *fileName)
{
    // Looked up without a copy: a load makes tens of thousands of reads.
    const QByteArray path = fileName ? QByteArray::fromRawData(fileName, qstrlen(fileName)) : QByteArray();
    if (Batch *b = findBatch(path))
        return *b->doc;
    Entry &e = entryFor(path);
    refresh(e, true);
    return *e.doc;
}

QByteArray sectionNameList(const Document &doc)
{
    QByteArray out;
    for (const auto &s : doc.sections()) {
        if (s.hasHeader) {
            out += doc.outText(s.header, s.header.nameBegin, s.header.nameEnd);
            out += '\0';
        }
    }
    return out;
}

QByteArray keyNameList(Document &doc, const char *appName)
{
    QByteArray out;
    const int s = doc.findSection(Document::foldName(appName));
    if (s < 0)
        return out;
    for (const Line &l : doc.sections()[std::size_t(s)].body) {
        if (l.kind == Line::Kind::Entry) {
            out += doc.outText(l, l.nameBegin, l.nameEnd);
            out += '\0';
        }
    }
    return out;
}

// The value of a key as the string read gives it: trimmed, one pair of
// matching outer quotes removed.
std::optional<QByteArray> lookupValue(Document &doc, const char *appName, const char *keyName)
{
    const int s = doc.findSection(Document::LookupName(appName).folded());
    if (s < 0)
        return std::nullopt;
    const qsizetype k = doc.findKey(s, Document::LookupName(keyName).folded());
    if (k < 0)
        return std::nullopt;
    const Line &l = doc.sections()[std::size_t(s)].body[std::size_t(k)];
    qsizetype b = l.valueBegin, e = l.valueEnd;
    const qsizetype w = doc.encoding() == Document::Encoding::Cp932 ? 1 : 2;
    // Quotes are ASCII and never trail bytes; in UTF-16LE the high byte is 0.
    if (e - b >= 2 * w) {
        const char first = l.raw[b], last = l.raw[e - w];
        const bool plain = w == 1 || (l.raw[b + 1] == 0 && l.raw[e - 1] == 0);
        if (plain && (first == '"' || first == '\'') && last == first) {
            b += w;
            e -= w;
        }
    }
    // ASCII bytes go out as they stand; the caller copies them at once.
    if (doc.encoding() == Document::Encoding::Cp932) {
        const char *p = l.raw.constData() + b;
        if (std::all_of(p, p + (e - b), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return QByteArray::fromRawData(p, e - b);
    }
    return doc.outText(l, b, e);
}

qsizetype charLength(const char *p, qsizetype i, qsizetype n)
{
    const auto c = static_cast<unsigned char>(p[i]);
    return (cp932::isLeadByte(c) && i + 1 < n && cp932::isTrailByte(static_cast<unsigned char>(p[i + 1]))) ? 2 : 1;
}

// The longest prefix of text within limit bytes that does not split a
// double-byte character.
qsizetype cutLength(const QByteArray &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text.size();
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype step = charLength(text.constData(), i, text.size());
        if (i + step > limit)
            break;
        i += step;
    }
    return i;
}

std::uint32_t copyString(char *buf, std::uint32_t n, const QByteArray &text)
{
    const qsizetype len = cutLength(text, qsizetype(n) - 1);
    std::memcpy(buf, text.constData(), std::size_t(len));
    buf[len] = '\0';
    return std::uint32_t(len);
}

// Copies a list of NUL-ended strings and its final NUL. When it does not fit
// in n - 1 bytes the list is cut to n - 2 bytes and ends with two NULs, and
// the return is n - 2, as Windows does (an exact fit included).
std::uint32_t copyList(char *buf, std::uint32_t n, const QByteArray &list, bool twoNulsWhenEmpty)
{
    if (list.isEmpty()) {
        buf[0] = '\0';
        if (twoNulsWhenEmpty && n >= 2)
            buf[1] = '\0';
        return 0;
    }
    if (list.size() + 2 <= qsizetype(n)) {
        std::memcpy(buf, list.constData(), std::size_t(list.size()));
        buf[list.size()] = '\0';
        return std::uint32_t(list.size());
    }
    if (n < 3) {
        std::memset(buf, 0, n);
        return 0;
    }
    const qsizetype len = cutLength(list, qsizetype(n) - 2);
    std::memcpy(buf, list.constData(), std::size_t(len));
    std::memset(buf + len, 0, std::size_t(qsizetype(n) - len));
    return n - 2;
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A;
}

} // namespace

std::uint32_t GetPrivateProfileStringA(const char *appName, const char *keyName, const char *lpDefault,
                                       char *returnedString, std::uint32_t nSize, const char *fileName)
{
    if (nSize == 0 || !returnedString)
        return 0;
    Document &doc = docForRead(fileName);
    if (!appName)
        return copyList(returnedString, nSize, sectionNameList(doc), false);
    if (!keyName)
        return copyList(returnedString, nSize, keyNameList(doc, appName), true);
    if (const auto value = lookupValue(doc, appName, keyName))
        return copyString(returnedString, nSize, *value);
    QByteArray def = lpDefault ? QByteArray(lpDefault) : QByteArray();
    while (!def.isEmpty() && isBlankByte(def.back()))
        def.chop(1);
    return copyString(returnedString, nSize, def);
}

std::uint32_t GetPrivateProfileIntA(const char *appName, const char *keyName, std::int32_t nDefault,
                                    const char *fileName)
{
    Document &doc = docForRead(fileName);
    QByteArray text;
    if (!appName) {
        text = sectionNameList(doc);
    } else if (!keyName) {
        text = keyNameList(doc, appName);
    } else {
        const auto value = lookupValue(doc, appName, keyName);
        if (!value)
            return std::uint32_t(nDefault);
        text = *value;
    }
    if (text.isEmpty())
        return std::uint32_t(nDefault);
    // The text ends at its first NUL, as the string read would deliver it.
    const auto *p = reinterpret_cast<const unsigned char *>(text.constData());
    qsizetype i = 0;
    const qsizetype n = qstrnlen(text.constData(), text.size());
    while (i < n && p[i] <= 0x20)
        ++i;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-'))
        negative = p[i++] == '-';
    std::uint32_t result = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
        result = result * 10u + std::uint32_t(p[i] - '0'); // wraps modulo 2^32
    return negative ? 0u - result : result;
}

std::uint32_t GetPrivateProfileSectionNamesA(char *returnBuffer, std::uint32_t nSize, const char *fileName)
{
    if (nSize == 0 || !returnBuffer)
        return 0;
    return copyList(returnBuffer, nSize, sectionNameList(docForRead(fileName)), false);
}

std::uint32_t GetPrivateProfileSectionA(const char *appName, char *returnedString, std::uint32_t nSize,
                                        const char *fileName)
{
    if (nSize == 0 || !returnedString)
        return 0;
    if (!appName)
        return copyList(returnedString, nSize, QByteArray(), true);
    Document &doc = docForRead(fileName);
    QByteArray out;
    const int s = doc.findSection(Document::foldName(appName));
    if (s >= 0) {
        for (const Line &l : doc.sections()[std::size_t(s)].body) {
            if (l.kind == Line::Kind::Entry) {
                out += doc.outText(l, l.nameBegin, l.nameEnd);
                out += '=';
                out += doc.outText(l, l.valueBegin, l.valueEnd);
                out += '\0';
            } else if (l.kind == Line::Kind::Bare) {
                out += doc.outText(l, l.nameBegin, l.nameEnd);
                out += '\0';
            }
        }
    }
    return copyList(returnedString, nSize, out, true);
}

bool WritePrivateProfileStringA(const char *appName, const char *keyName, const char *string, const char *fileName)
{
    return runWrite(fileName, [&](Batch &b) {
        if (!appName) {
            b.fail(kNoSection);
            return false;
        }
        // Without a key the value is ignored, line breaks and all.
        if (hasLineBreak(appName) || hasLineBreak(keyName) || (keyName && hasLineBreak(string))) {
            b.fail(kLineBreakRefused);
            return false;
        }
        const bool missing = b.status.kind == FileStatus::Kind::Missing;
        if (!keyName) {
            b.doc->deleteSection(appName);
            b.mustCreate = b.mustCreate || missing;
        } else if (!string) {
            b.doc->deleteKey(appName, keyName);
            b.mustCreate = b.mustCreate || missing;
        } else {
            b.doc->setValue(appName, keyName, string);
        }
        return true;
    });
}

bool WritePrivateProfileSectionA(const char *appName, const char *string, const char *fileName)
{
    return runWrite(fileName, [&](Batch &b) {
        if (!appName) {
            b.fail(kNoSection);
            return false;
        }
        if (hasLineBreak(appName)) {
            b.fail(kLineBreakRefused);
            return false;
        }
        if (!string) {
            b.doc->deleteSection(appName);
            b.mustCreate = b.mustCreate || b.status.kind == FileStatus::Kind::Missing;
            return true;
        }
        std::vector<QByteArrayView> lines;
        for (const char *p = string; *p; p += std::strlen(p) + 1) {
            if (hasLineBreak(p)) {
                b.fail(kLineBreakRefused);
                return false;
            }
            lines.emplace_back(p);
        }
        b.doc->replaceSection(appName, lines);
        return true;
    });
}

FileStatus checkFile(const char *fileName)
{
    const QByteArray path = pathOf(fileName);
    if (Batch *b = findBatch(path))
        return b->status;
    Entry &e = entryFor(path);
    refresh(e, true);
    return e.status;
}

ReadScope::ReadScope(const char *fileName)
    : m_fileName(pathOf(fileName))
{
    // A nested scope keeps what the outer one pinned.
    Entry &e = entryFor(m_fileName);
    refresh(e, true);
    ++e.pins;
}

ReadScope::~ReadScope()
{
    for (auto &e : cache().entries) {
        if (e->path == m_fileName && e->pins > 0) {
            --e->pins;
            break;
        }
    }
}

WriteBatch::WriteBatch(const char *fileName)
    : m_fileName(pathOf(fileName))
{
    // A second batch on the same file joins the open one: its writes land
    // there, and only the first batch's commit reaches the file.
    if (findBatch(m_fileName))
        return;
    std::unique_ptr<Batch> b = openBatch(m_fileName);
    b->owner = this;
    batches().push_back(std::move(b));
}

WriteBatch::~WriteBatch()
{
    if (!m_open)
        return;
    auto &list = batches();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->owner == this) {
            discardBatch(**it);
            list.erase(it);
            break;
        }
    }
}

WriteBatch::Result WriteBatch::commit()
{
    if (!m_open)
        return {false, QStringLiteral("この書き込みはすでに終わっています")};
    m_open = false;
    auto &list = batches();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->owner == this) {
            const std::unique_ptr<Batch> b = std::move(*it);
            list.erase(it);
            return commitBatch(*b);
        }
    }
    // A joined batch: the outer one writes; report how it stands so far.
    if (const Batch *outer = findBatch(m_fileName))
        return {!outer->failed, outer->reason};
    return {true, QString()};
}

} // namespace profile
