// Every write operation on arbitrary file bytes, with names taken from the
// file itself or from the input.
//
// After each write the file is compared with what it was, line record by line
// record: the records before and after the change are byte-identical, and
// what changed has the one shape the operation allows (one line's value, one
// line inserted, a header and a line appended, a block removed, a section's
// entries replaced with its comments and blank lines kept in place). A write
// that fails leaves every byte as it was, and one that must succeed does.
// Then a read of what was written gives it back, trimmed and unquoted as a
// read does.

#include "FuzzCommon.h"

#include "profile/PrivateProfile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace fuzz;
using profile::cp932::decode;

namespace {

enum Op { SetValue, DeleteKey, DeleteSection, SetSection, DeleteSectionByText, OpCount };

QByteArray readList(std::uint32_t (*fn)(char *, std::uint32_t, const char *), const char *file)
{
    for (std::uint32_t size = 4096;; size *= 2) {
        Buffer b(size);
        const std::uint32_t ret = fn(b.data(), size, file);
        if (ret < size - 2)
            return QByteArray(b.data(), ret);
        FUZZ_CHECK(size < (1u << 26), "list read never fits");
    }
}

QByteArray readString(const char *app, const char *key, const char *file)
{
    for (std::uint32_t size = 4096;; size *= 2) {
        Buffer b(size);
        const std::uint32_t ret = profile::GetPrivateProfileStringA(app, key, "\x01\x02", b.data(), size, file);
        if (ret < size - 1)
            return QByteArray(b.data(), ret);
        FUZZ_CHECK(size < (1u << 26), "string read never fits");
    }
}

QByteArray readSection(const char *app, const char *file)
{
    for (std::uint32_t size = 4096;; size *= 2) {
        Buffer b(size);
        const std::uint32_t ret = profile::GetPrivateProfileSectionA(app, b.data(), size, file);
        if (ret < size - 2)
            return QByteArray(b.data(), ret);
        FUZZ_CHECK(size < (1u << 26), "section read never fits");
    }
}

QList<QByteArray> listItems(const QByteArray &list)
{
    // list: the items, each NUL-ended, without the final NUL.
    if (list.isEmpty())
        return {};
    return list.left(list.size() - 1).split('\0');
}

bool hasLineBreak(const std::optional<std::string> &s)
{
    // What the operation sees ends at the first NUL.
    return s && std::strpbrk(s->c_str(), "\r\n") != nullptr;
}

QByteArray trimmedBytes(const QByteArray &b)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == 0x0B || c == 0x0C || c == 0x1A; };
    qsizetype s = 0, e = b.size();
    while (s < e && blank(b[s]))
        ++s;
    while (e > s && blank(b[e - 1]))
        --e;
    return b.mid(s, e - s);
}

QString unquoted(const QString &v)
{
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

// "[app]" reads back as a header naming app.
bool headerSafe(const QByteArray &app)
{
    // A new header is written with the trimmed name.
    const QString h = trimmed(decode("[" + trimmedBytes(app) + "]"));
    return h.startsWith(u'[') && h.endsWith(u']');
}

// "key=value" reads back as an entry of that key.
bool keySafe(const QByteArray &key)
{
    const QString k = trimmed(decode(key));
    return !key.contains('=') && !k.startsWith(u';') && !k.startsWith(u'[');
}

// A line given to a section write reads back as an entry.
bool entrySafe(const QByteArray &line)
{
    const QString t = trimmed(decode(line));
    return !t.isEmpty() && !t.startsWith(u';') && !t.startsWith(u'[');
}

enum class LineKind { Blank, Comment, Header, Entry };

LineKind kindOf(const QByteArray &line)
{
    const QString t = lookupText(line);
    if (t.isEmpty())
        return LineKind::Blank;
    if (t.startsWith(u';'))
        return LineKind::Comment;
    if (t.startsWith(u'[') && t.contains(u']'))
        return LineKind::Header;
    return LineKind::Entry;
}

QList<QByteArray> variants(const QByteArray &base, const QByteArray &suffix)
{
    QList<QByteArray> out{base + suffix};
    const QByteArray t = trimmedBytes(base);
    if (t != base)
        out << t + suffix;
    return out;
}

struct Diff {
    QList<QByteArray> oldMid, newMid;
    qsizetype suffix = 0;
};

Diff diff(const QList<QByteArray> &o, const QList<QByteArray> &n)
{
    qsizetype p = 0;
    while (p < o.size() && p < n.size() && o[p] == n[p])
        ++p;
    qsizetype s = 0;
    while (s < o.size() - p && s < n.size() - p && o[o.size() - 1 - s] == n[n.size() - 1 - s])
        ++s;
    return {o.mid(p, o.size() - p - s), n.mid(p, n.size() - p - s), s};
}

struct Call {
    Op op;
    QByteArray app, key, value;
    QList<QByteArray> lines; // SetSection
};

// Whether the change from o to n has a shape the call allows.
bool shapeOk(const Call &c, const Diff &d, const QByteArray &eol)
{
    const auto &om = d.oldMid;
    const auto &nm = d.newMid;
    if (om.isEmpty() && nm.isEmpty())
        return true;
    QList<QByteArray> entryLines;
    for (const QByteArray &k : variants(c.key, QByteArray()))
        entryLines << k + "=" + c.value + eol;
    QList<QByteArray> headers;
    for (const QByteArray &a : variants(c.app, QByteArray()))
        headers << "[" + a + "]" + eol;

    switch (c.op) {
    case SetValue:
        if (om.size() == 1 && nm.size() == 1) {
            const qsizetype eq = om[0].indexOf('=');
            return eq >= 0 && terminator(om[0]) == terminator(nm[0]) && nm[0].left(eq + 1) == om[0].left(eq + 1);
        }
        if (om.isEmpty() && nm.size() == 1)
            return entryLines.contains(nm[0]);
        if (om.isEmpty() && nm.size() == 2 && d.suffix == 0)
            return headers.contains(nm[0]) && entryLines.contains(nm[1]);
        return false;
    case DeleteKey:
        return om.size() == 1 && nm.isEmpty() && kindOf(om[0]) == LineKind::Entry;
    case DeleteSection:
    case DeleteSectionByText:
        return nm.isEmpty()
            && std::count_if(om.begin(), om.end(), [](const QByteArray &l) { return kindOf(l) == LineKind::Header; })
            == 1;
    case SetSection:
        return true; // checked to the byte by expectedFiles where the file allows
    default:
        return false;
    }
}

// The section a name reaches in a file of line records: the first header of
// that name, and where its block ends (the next header or the end).
struct Block {
    qsizetype header = -1, end = -1;
};

QString headerName(const QByteArray &line)
{
    const QString t = lookupText(line);
    return trimmed(t.mid(1, t.lastIndexOf(u']') - 1));
}

Block findSection(const QList<QByteArray> &lines, const QByteArray &app)
{
    const QString want = trimmed(decode(app));
    Block b;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (kindOf(lines[i]) != LineKind::Header)
            continue;
        if (b.header >= 0) {
            b.end = i;
            return b;
        }
        if (headerName(lines[i]).compare(want, Qt::CaseInsensitive) == 0)
            b.header = i;
    }
    if (b.header >= 0)
        b.end = lines.size();
    return b;
}

QByteArray joined(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l;
    return out;
}

// Gives the unterminated last line the file's line ending when text is to
// follow it.
void terminateLast(QList<QByteArray> &lines, qsizetype insertAt, const QByteArray &eol)
{
    if (insertAt == lines.size() && !lines.isEmpty() && terminator(lines.back()).isEmpty())
        lines.back() += eol;
}

// The files the call may leave, computed from the old line records (a file
// without NUL bytes, in code page 932), for the calls whose result the rules
// fix to the byte: deleting a key or a section, and writing a section.
QList<QByteArray> expectedFiles(const Call &c, QList<QByteArray> o, const QByteArray &eol)
{
    const Block b = findSection(o, c.app);
    QList<QByteArray> out;
    switch (c.op) {
    case DeleteKey: {
        if (b.header >= 0) {
            const QString want = trimmed(decode(c.key));
            for (qsizetype i = b.header + 1; i < b.end; ++i) {
                const QString t = lookupText(o[i]);
                const qsizetype eq = t.indexOf(u'=');
                if (kindOf(o[i]) == LineKind::Entry && eq >= 0
                    && trimmed(t.left(eq)).compare(want, Qt::CaseInsensitive) == 0) {
                    o.removeAt(i);
                    break;
                }
            }
        }
        out << joined(o);
        break;
    }
    case DeleteSection:
    case DeleteSectionByText: {
        if (b.header >= 0) {
            qsizetype last = b.end;
            while (last > b.header + 1 && kindOf(o[last - 1]) == LineKind::Blank)
                --last;
            o.erase(o.begin() + b.header, o.begin() + last);
        }
        out << joined(o);
        break;
    }
    case SetSection: {
        QList<QByteArray> given;
        for (const QByteArray &l : c.lines)
            given << l + eol;
        if (b.header < 0) {
            terminateLast(o, o.size(), eol);
            for (const QByteArray &h : variants(c.app, QByteArray()))
                out << joined(o) + "[" + h + "]" + eol + joined(given);
            break;
        }
        QList<QByteArray> body;
        qsizetype at = -1;
        qsizetype lastNonBlank = 0;
        for (qsizetype i = b.header + 1; i < b.end; ++i) {
            const LineKind k = kindOf(o[i]);
            if (k == LineKind::Entry) {
                if (at < 0)
                    at = body.size();
                continue;
            }
            body << o[i];
            if (k != LineKind::Blank)
                lastNonBlank = body.size();
        }
        if (at < 0)
            at = lastNonBlank;
        QList<QByteArray> result = o.mid(0, b.header + 1) + body.mid(0, at);
        const bool atEnd = at == body.size() && b.end == o.size();
        if (atEnd && !given.isEmpty())
            terminateLast(result, result.size(), eol);
        result += given + body.mid(at) + o.mid(b.end);
        out << joined(result);
        break;
    }
    default:
        break;
    }
    return out;
}

std::optional<std::string> pickName(FuzzedDataProvider &p, const QList<QByteArray> &existing)
{
    const int how = p.ConsumeIntegralInRange<int>(0, 7);
    if (how == 0)
        return std::nullopt;
    if (how <= 4 && !existing.isEmpty()) {
        const QByteArray &n = existing[p.ConsumeIntegralInRange<qsizetype>(0, existing.size() - 1)];
        std::string s = n.toStdString();
        if (how == 4 && !s.empty()) // the same name in other letter case or with blanks
            s = (p.ConsumeBool() ? " " : "") + QByteArray(n).toUpper().toStdString();
        return s;
    }
    return p.ConsumeRandomLengthString(24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Input in = splitInput(data, size, 255);
    FuzzedDataProvider p(reinterpret_cast<const std::uint8_t *>(in.params.constData()), std::size_t(in.params.size()));
    const QByteArray path = workFile();
    const char *file = path.constData();

    const std::uint8_t mode = p.ConsumeIntegral<std::uint8_t>();
    const bool startMissing = (mode & 0xF0) == 0xF0;
    if (startMissing)
        removeFile(path);
    else
        writeFresh(path, in.file);

    const QList<QByteArray> names = startMissing ? QList<QByteArray>()
                                                 : listItems(readList(profile::GetPrivateProfileSectionNamesA, file));
    const std::optional<std::string> app = pickName(p, names);
    QList<QByteArray> keys;
    if (app) {
        for (const QByteArray &item : listItems(readSection(app->c_str(), file))) {
            if (item.contains('='))
                keys << item.left(item.indexOf('='));
        }
    }
    const std::optional<std::string> key = pickName(p, keys);
    std::optional<std::string> value;
    if (p.ConsumeIntegralInRange<int>(0, 9) != 0)
        value = p.ConsumeRandomLengthString(40);
    std::vector<std::string> lines;
    for (int n = p.ConsumeIntegralInRange<int>(0, 5); n > 0; --n) {
        std::string l = p.ConsumeRandomLengthString(24);
        l = l.substr(0, l.find('\0'));
        if (l.empty())
            break;
        lines.push_back(l);
    }

    Call c;
    c.op = Op((mode & 0x0F) % OpCount);
    if (c.op == SetValue && !value)
        c.op = DeleteKey;
    c.app = app ? QByteArray(app->c_str()) : QByteArray();
    c.key = key ? QByteArray(key->c_str()) : QByteArray();
    c.value = value ? QByteArray(value->c_str()) : QByteArray();
    for (const std::string &l : lines)
        c.lines << QByteArray(l.c_str());

    const QByteArray before = startMissing ? QByteArray() : in.file;
    const char *a = app ? app->c_str() : nullptr;
    bool mustWork = app && !hasLineBreak(app);
    bool mustFail = !app;
    bool ok = false;
    bool flush = false; // the string write with all three NULL
    std::string text;
    switch (c.op) {
    case SetValue:
    case DeleteKey:
        if (!key)
            c.op = DeleteSection;
        mustWork = mustWork && !hasLineBreak(key) && !(c.op == SetValue && hasLineBreak(value));
        if (c.op == SetValue)
            mustFail = mustFail || hasLineBreak(app) || hasLineBreak(key) || hasLineBreak(value);
        flush = !app && !key && c.op != SetValue;
        ok = profile::WritePrivateProfileStringA(a, key ? key->c_str() : nullptr,
                                                 c.op == SetValue ? value->c_str() : nullptr, file);
        break;
    case DeleteSection:
        flush = !app && !value;
        ok = profile::WritePrivateProfileStringA(a, nullptr, value ? value->c_str() : nullptr, file);
        break;
    case SetSection:
        for (const std::string &l : lines) {
            text += l;
            text += '\0';
            if (l.find_first_of("\r\n") != std::string::npos) {
                mustWork = false;
                mustFail = true;
            }
        }
        text += '\0';
        mustFail = mustFail || hasLineBreak(app);
        ok = profile::WritePrivateProfileSectionA(a, text.data(), file);
        break;
    case DeleteSectionByText:
        ok = profile::WritePrivateProfileSectionA(a, nullptr, file);
        break;
    default:
        break;
    }

    bool existsAfter = false;
    const QByteArray after = readBytes(path, &existsAfter);
    if (flush) {
        FUZZ_CHECK(ok && existsAfter == !startMissing && after == before, "the flush form failed or changed the file");
        return 0;
    }
    const char *opName[] = {"set value", "delete key", "delete section", "set section", "delete section (text)"};
    FUZZ_CHECK(!(mustWork && !ok), "%s failed: app '%s' key '%s' value '%s' on '%s'", opName[c.op],
               show(c.app).constData(), show(c.key).constData(), show(c.value).constData(), show(before).constData());
    FUZZ_CHECK(!(mustFail && ok),
               "%s with a line break or no section name succeeded: app '%s' key '%s' value '%s' lines '%s'\n"
               "before '%s'\nafter  '%s'",
               opName[c.op], show(c.app).constData(), show(c.key).constData(), show(c.value).constData(),
               show(QByteArray(text.data(), qsizetype(text.size()))).constData(), show(before).constData(),
               show(after).constData());
    if (!ok) {
        FUZZ_CHECK(existsAfter == !startMissing && after == before, "a failed %s changed the file", opName[c.op]);
        return 0;
    }
    FUZZ_CHECK(existsAfter, "%s succeeded but left no file", opName[c.op]);

    if (startMissing) {
        QList<QByteArray> expect;
        switch (c.op) {
        case SetValue:
            for (const QByteArray &h : variants(c.app, QByteArray()))
                for (const QByteArray &k : variants(c.key, QByteArray()))
                    expect << "[" + h + "]\r\n" + k + "=" + c.value + "\r\n";
            break;
        case SetSection:
            for (const QByteArray &h : variants(c.app, QByteArray())) {
                QByteArray e = "[" + h + "]\r\n";
                for (const QByteArray &l : c.lines)
                    e += l + "\r\n";
                expect << e;
            }
            break;
        default:
            expect << QByteArray();
            break;
        }
        FUZZ_CHECK(expect.contains(after), "%s on a missing file made '%s'", opName[c.op], show(after).constData());
    }

    const Lines oldLines = splitLines(before);
    const bool utf16 = oldLines.utf16;
    if (!startMissing && !utf16) {
        QByteArray eol = "\r\n";
        for (const QByteArray &l : oldLines.lines) {
            if (!terminator(l).isEmpty()) {
                eol = terminator(l);
                break;
            }
        }
        const QList<QByteArray> newLines = splitLines(after).lines;
        // Where the whole result is known, it is compared byte for byte, and
        // the line-by-line check below is not needed: it would also take a
        // lone CR line that now meets an LF line for a change of lines.
        const bool exact = c.op != SetValue && !before.contains('\0');
        if (exact) {
            const QList<QByteArray> expect = expectedFiles(c, oldLines.lines, eol);
            FUZZ_CHECK(
                expect.contains(after), "%s (app '%s' key '%s', %lld lines) gave\n'%s'\nexpected\n'%s'\nfrom\n'%s'",
                opName[c.op], show(c.app).constData(), show(c.key).constData(), (long long)c.lines.size(),
                show(after, 600).constData(), show(expect.value(0), 600).constData(), show(before, 600).constData());
        }
        bool shaped = exact || shapeOk(c, diff(oldLines.lines, newLines), eol);
        if (!shaped && !oldLines.lines.isEmpty() && terminator(oldLines.lines.back()).isEmpty()) {
            // The unterminated last line may have been given the file's line
            // ending before new text went after it.
            QList<QByteArray> fixed = oldLines.lines;
            fixed.back() += eol;
            shaped = shapeOk(c, diff(fixed, newLines), eol);
        }
        if (!shaped && (c.op == DeleteKey || c.op == DeleteSection || c.op == DeleteSectionByText)) {
            // A deletion between a lone CR line and an LF line leaves
            // "\r\n", which splits as one line: compare the bytes instead,
            // the file less one run of its lines.
            const qsizetype removed = before.size() - after.size();
            qsizetype common = 0;
            while (common < after.size() && before[common] == after[common])
                ++common;
            std::vector<qsizetype> starts{0}; // where each old line starts, and the end
            for (const QByteArray &l : oldLines.lines)
                starts.push_back(starts.back() + l.size());
            for (std::size_t i = 0; removed > 0 && i < starts.size() && starts[i] <= common && !shaped; ++i) {
                const qsizetype from = starts[i];
                shaped = std::binary_search(starts.begin(), starts.end(), from + removed)
                    && QByteArrayView(after).sliced(from) == QByteArrayView(before).sliced(from + removed);
            }
        }
        if (!shaped && c.op == SetValue) {
            // The same for a new key line: ended with the file's CR, it may
            // meet an LF line after it. Compare the bytes: the file with the
            // line put in at a line boundary.
            const QByteArray line = trimmedBytes(c.key) + '=' + c.value + eol;
            qsizetype at = 0;
            for (const QByteArray &l : oldLines.lines) {
                if (shaped || !after.startsWith(QByteArrayView(before).first(at)))
                    break;
                shaped = after == before.left(at) + line + before.mid(at);
                at += l.size();
            }
        }
        FUZZ_CHECK(shaped, "%s (app '%s' key '%s' value '%s') changed more than it should:\nbefore '%s'\nafter  '%s'",
                   opName[c.op], show(c.app).constData(), show(c.key).constData(), show(c.value).constData(),
                   show(before, 600).constData(), show(after, 600).constData());
    }
    if (utf16) {
        FUZZ_CHECK(after.startsWith("\xFF\xFE"), "a write dropped the UTF-16 mark");
        if (before.size() % 2 != 0)
            return 0; // a cut 16-bit unit: what follows it is not checked
    }

    // What was written reads back.
    switch (c.op) {
    case SetValue:
        if (headerSafe(c.app) && keySafe(c.key)) {
            const QByteArray got = readString(a, key->c_str(), file);
            FUZZ_CHECK(decode(got) == unquoted(trimmed(decode(c.value))),
                       "[%s] %s written as '%s' reads '%s'\nbefore '%s'\nafter  '%s'", show(c.app).constData(),
                       show(c.key).constData(), show(c.value).constData(), show(got).constData(),
                       show(before, 600).constData(), show(after, 600).constData());
        }
        break;
    case SetSection:
        if (headerSafe(c.app) && std::all_of(c.lines.begin(), c.lines.end(), entrySafe)) {
            QStringList expect;
            for (const QByteArray &l : c.lines) {
                const QString t = decode(l);
                const qsizetype eq = t.indexOf(u'=');
                expect << (eq < 0 ? trimmed(t) : trimmed(t.left(eq)) + u'=' + trimmed(t.mid(eq + 1)));
            }
            QStringList got;
            for (const QByteArray &item : listItems(readSection(a, file)))
                got << decode(item);
            FUZZ_CHECK(got == expect, "[%s] written with %lld lines reads back %lld:\n%s", show(c.app).constData(),
                       (long long)expect.size(), (long long)got.size(), qPrintable(got.join(u'|')));
        }
        break;
    case DeleteSection:
    case DeleteSectionByText:
        if (!utf16 && !startMissing) {
            const QString target = trimmed(decode(c.app));
            bool present = false;
            for (const QByteArray &n : names)
                present = present || decode(n).compare(target, Qt::CaseInsensitive) == 0;
            const auto left = listItems(readList(profile::GetPrivateProfileSectionNamesA, file)).size();
            FUZZ_CHECK(left == names.size() - (present ? 1 : 0), "deleting [%s] left %lld of %lld sections",
                       show(c.app).constData(), (long long)left, (long long)names.size());
        }
        break;
    default:
        break;
    }
    return 0;
}
