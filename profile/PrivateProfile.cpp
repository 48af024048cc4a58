#include "profile/PrivateProfile.h"

#include "profile/Cp932.h"
#include "profile/ProfileCache.h"
#include "profile/ProfileDocument.h"
#include "profile/ReplaceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace profile {

using detail::Document;
using detail::Entry;
using detail::entryFor;
using detail::folderOf;
using detail::notWritable;
using detail::refresh;
using detail::replaceFile;
using detail::ReplaceResult;
using detail::resolveTarget;
using detail::Stamp;
using detail::statStamp;
using detail::systemReason;

namespace {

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
        if (const int err = notWritable(b->target))
            b->fail(QStringLiteral("ファイルに書き込めません: ") + systemReason(err));
        break;
    case FileStatus::Kind::Missing: {
        const QByteArray folder = folderOf(b->target);
        struct stat st;
        const QString step = QStringLiteral("フォルダーにファイルを作れません: ");
        if (::stat(folder.constData(), &st) != 0)
            b->fail(step + systemReason(errno));
        else if (!S_ISDIR(st.st_mode))
            b->fail(step + systemReason(ENOTDIR));
        else if (::access(folder.constData(), W_OK | X_OK) != 0)
            b->fail(step + systemReason(errno));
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
    const ReplaceResult written = replaceFile(b.path, b.target, bytes, b.stamp);
    if (!written.written)
        return fail(written.reason);
    b.doc->markWritten(bytes);
    Entry &e = entryFor(b.path);
    if (written.stampKnown) {
        e.doc = b.doc;
        e.status = FileStatus{FileStatus::Kind::Ok, QString()};
        e.stamp = written.stamp;
    } else {
        e.doc.reset(); // someone else's file is there now: read it again
    }
    return {written.ok, written.reason};
}

QByteArray pathOf(const char *fileName)
{
    return fileName ? QByteArray(fileName) : QByteArray();
}

bool hasLineBreak(const char *s)
{
    return s && (std::strchr(s, '\r') || std::strchr(s, '\n'));
}

// Runs an edit on a batch. One that runs out of memory fails the batch; the
// parsed form it may have left half changed is read again at the next look.
template <typename Edit>
bool guardedEdit(Batch &b, Edit &edit)
{
    try {
        return edit(b);
    } catch (const std::bad_alloc &) {
        b.fail(systemReason(ENOMEM));
        Entry &e = entryFor(b.path);
        if (e.doc == b.doc)
            e.doc.reset();
        return false;
    }
}

// Runs one write on the file's open batch, or alone as a batch of one.
template <typename Edit>
bool runWrite(const char *fileName, Edit edit)
{
    const QByteArray path = pathOf(fileName);
    if (Batch *b = findBatch(path))
        return !b->failed && guardedEdit(*b, edit);
    const std::unique_ptr<Batch> b = openBatch(path);
    if (b->failed || !guardedEdit(*b, edit)) {
        discardBatch(*b);
        return false;
    }
    return commitBatch(*b).ok;
}

const QString kLineBreakRefused = QStringLiteral("改行を含む名前や値は書き込めません");
const QString kNoSection = QStringLiteral("セクション名がありません");

// Whether a write may name section appName: a section is needed, and a name
// with a line break would make a header of its own. Fails the batch if not.
bool sectionNameTaken(Batch &b, const char *appName)
{
    if (!appName) {
        b.fail(kNoSection);
        return false;
    }
    if (hasLineBreak(appName)) {
        b.fail(kLineBreakRefused);
        return false;
    }
    return true;
}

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

// A text read as GetPrivateProfileIntA reads it: nDefault for the empty
// text; else leading characters up to 0x20 skipped, one sign, decimal digits.
std::uint32_t intOf(const QByteArray &text, std::int32_t nDefault)
{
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

} // namespace

std::uint32_t GetPrivateProfileStringA(const char *appName, const char *keyName, const char *lpDefault,
                                       char *returnedString, std::uint32_t nSize, const char *fileName)
{
    if (nSize == 0 || !returnedString)
        return 0;
    Document &doc = docForRead(fileName);
    if (!appName)
        return copyList(returnedString, nSize, doc.sectionNames(), false);
    if (!keyName)
        return copyList(returnedString, nSize, doc.keyNames(appName), true);
    if (const auto value = doc.value(appName, keyName))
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
        text = doc.sectionNames();
    } else if (!keyName) {
        text = doc.keyNames(appName);
    } else {
        const auto value = doc.value(appName, keyName);
        if (!value)
            return std::uint32_t(nDefault);
        text = *value;
    }
    return intOf(text, nDefault);
}

std::uint32_t GetPrivateProfileSectionNamesA(char *returnBuffer, std::uint32_t nSize, const char *fileName)
{
    if (nSize == 0 || !returnBuffer)
        return 0;
    return copyList(returnBuffer, nSize, docForRead(fileName).sectionNames(), false);
}

std::uint32_t GetPrivateProfileSectionA(const char *appName, char *returnedString, std::uint32_t nSize,
                                        const char *fileName)
{
    if (nSize == 0 || !returnedString)
        return 0;
    if (!appName)
        return copyList(returnedString, nSize, QByteArray(), true);
    return copyList(returnedString, nSize, docForRead(fileName).sectionText(appName), true);
}

bool WritePrivateProfileStringA(const char *appName, const char *keyName, const char *string, const char *fileName)
{
    // The flush form: Windows writes its cached files out and returns
    // nonzero. Every write here has reached the file already.
    if (!appName && !keyName && !string)
        return true;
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
        if (!sectionNameTaken(b, appName))
            return false;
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

QStringList GetPrivateProfileNumberedStrings(const char *appName, std::int32_t count, int minDigits,
                                             const char *lpDefault, const char *fileName)
{
    QByteArray def = lpDefault ? QByteArray(lpDefault) : QByteArray();
    while (!def.isEmpty() && isBlankByte(def.back()))
        def.chop(1);
    const QString missing = cp932::decode(def);
    if (!appName)
        return QStringList();
    return docForRead(fileName).numberedValues(appName, count, minDigits, missing);
}

std::vector<std::uint32_t> GetPrivateProfileIntOfSections(const char *keyName, std::int32_t nDefault,
                                                          const char *fileName)
{
    std::vector<std::uint32_t> out;
    if (!keyName)
        return out;
    const std::vector<std::optional<QByteArray>> values = docForRead(fileName).valueInEverySection(keyName);
    out.reserve(values.size());
    for (const std::optional<QByteArray> &value : values)
        out.push_back(value ? intOf(*value, nDefault) : std::uint32_t(nDefault));
    return out;
}

bool WritePrivateProfileNumberedStringsA(const char *appName, const char *values, std::int32_t count, int minDigits,
                                         const char *fileName)
{
    if (count <= 0)
        return true; // as no write at all
    if (!values)
        return false;
    return runWrite(fileName, [&](Batch &b) {
        if (!sectionNameTaken(b, appName))
            return false;
        std::vector<QByteArrayView> list;
        list.reserve(std::size_t(count));
        const char *p = values;
        for (std::int32_t n = 0; n < count; ++n) {
            const QByteArrayView value(p, qsizetype(std::strlen(p)));
            if (hasLineBreak(p)) {
                b.fail(kLineBreakRefused);
                return false;
            }
            list.push_back(value);
            p += value.size() + 1;
        }
        b.doc->setNumberedValues(appName, list, minDigits);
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

QByteArray recoveryCopyOf(const char *fileName)
{
    return detail::recoveryCopyPath(pathOf(fileName));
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
    detail::unpin(m_fileName);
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
