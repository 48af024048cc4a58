/*
 * Reads an INI-like text encoded in cp932 into three string lists, writes a new search list back
 * into such text, and shows the lists in a window. Parsing and rewriting share the same line
 * splitter and header test, so both agree on where a section starts. They work on raw bytes in
 * memory, while separate functions load a file whole and replace one on disk through a temporary
 * file. Views taken during parsing point into the caller's bytes and are decoded to strings before
 * parsing returns.
 */
#include "bench/floors.h"

#include "app/ListBox.h"
#include "app/formMain.h"
#include "profile/Cp932.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bench::floors {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a';
}

// An all-blank input gives an empty view that still points into the original bytes, so it is not
// null; parseLists depends on that difference.
QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

// Folds ASCII letters only, whose cases lie 32 apart ('G' is 71, 'g' is 103); other bytes must
// match exactly.
bool equalsNoCase(QByteArrayView a, QByteArrayView ascii)
{
    if (a.size() != ascii.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char x = a[i], y = ascii[i];
        if (x != y && !(x >= 'A' && x <= 'Z' && x + 32 == y) && !(x >= 'a' && x <= 'z' && x - 32 == y))
            return false;
    }
    return true;
}

// Removes one matching pair at most. The size test keeps a lone quote character from counting as
// both ends.
QByteArrayView unquoted(QByteArrayView v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.sliced(1, v.size() - 2);
    return v;
}

// An integer value read as the profile operations read one: leading
// characters up to 0x20 skipped, one sign, decimal digits, wrapping.
std::int32_t toInt(QByteArrayView v)
{
    v = unquoted(v);
    qsizetype i = 0;
    while (i < v.size() && static_cast<unsigned char>(v[i]) <= 0x20)
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        negative = v[i++] == '-';
    // Unsigned arithmetic makes overflow wrap instead of being undefined: "4294967297" gives 1.
    // Parsing stops at the first non-digit, so "-12abc" gives -12 and text without digits gives 0.
    std::uint32_t n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        n = n * 10 + std::uint32_t(v[i] - '0');
    return std::int32_t(negative ? 0u - n : n);
}

// Also sizes the table in parseLists, so each position accepted by numberedPosition is a valid
// index there.
constexpr int MaxEntries = 32767;

// The position that a numbered key stands for ("01" .. "09", "10", ...,
// "100", ...), or 0 when the key is not one or lies beyond the list's limit.
int numberedPosition(QByteArrayView key)
{
    // Gives each position one spelling: "07" is 7, but "7" and "007" are refused. "00" passes here
    // and ends up as 0, which means no position.
    if (key.size() < 2 || key.size() > 5 || (key.size() > 2 && key[0] == '0'))
        return 0;
    int n = 0;
    for (char c : key) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n <= MaxEntries ? n : 0;
}

// Calls line(begin, end, next) for each line of bytes: [begin, end) is its
// text, next where the following line starts.
template <typename Line>
void forEachLine(const QByteArray &bytes, Line line)
{
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (p < end) {
        const char *e = p;
        while (e < end && *e != '\n' && *e != '\r')
            ++e;
        const char *next = e;
        // CR LF counts as one line end, and a lone CR or LF also ends a line. Only a last line
        // without a terminator has next equal to its end.
        if (next < end)
            next += (*next == '\r' && next + 1 < end && next[1] == '\n') ? 2 : 1;
        if (!line(p, e, next))
            return;
        p = next;
    }
}

// The name of a header line, or a null view when the line is no header.
QByteArrayView headerName(QByteArrayView text)
{
    if (text.isEmpty() || text.front() != '[')
        return {};
    // The last bracket closes the name, so "[a]b] x" is named "a]b" and whatever follows is
    // ignored.
    const qsizetype close = text.lastIndexOf(']');
    if (close < 0)
        return {};
    const QByteArrayView name = trimmed(text.sliced(1, close - 1));
    // "[]" is still a header with an empty name. It must not come back null, or callers would take
    // it for an ordinary line and stay in the previous section.
    return name.isNull() ? QByteArrayView("", 0) : name;
}

const QByteArrayView SearchList("Search-List");

} // namespace

bool readFile(const QString &path, QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        // The spare byte lets the final read see end of file without growing the buffer. The loop
        // doubles it if the file turns out longer than fstat reported.
        bytes.resize(qsizetype(st.st_size) + 1);
        qsizetype got = 0;
        for (;;) {
            if (got == bytes.size())
                bytes.resize(bytes.size() * 2);
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return ok;
}

// Collects one section at a time and stores it when the next header or the end of the input
// arrives. Sections other than the search list are filed by name, under groups if their first
// Group value is positive, otherwise under engines.
Lists parseLists(const QByteArray &bytes)
{
    Lists lists;
    enum class In { Nothing, SearchList, Other, Skipped } in = In::Nothing;
    bool searchListSeen = false;
    std::int32_t listCount = 0;
    bool listCountSeen = false;
    // The first value of each numbered key, null while none was seen.
    std::vector<QByteArrayView> numbered;
    QString pendingName;
    std::int32_t pendingGroup = 0;
    bool groupSeen = false;

    auto finishSection = [&] {
        if (in == In::Other)
            (pendingGroup > 0 ? lists.groups : lists.engines).append(pendingName);
        if (in == In::SearchList) {
            // ListCount bounds what is taken: with ListCount=2, keys 01, 02 and 03 yield at most
            // two entries. A missing, zero or negative count yields none, and a huge one is cut to
            // the table's last index.
            const int n = std::min<std::int32_t>(listCount, std::int32_t(numbered.size()) - 1);
            lists.searchList.reserve(std::max(n, 0));
            for (int j = 1; j <= n; ++j) {
                if (!numbered[std::size_t(j)].isEmpty())
                    lists.searchList.append(profile::cp932::decode(numbered[std::size_t(j)]));
            }
        }
    };

    forEachLine(bytes, [&](const char *b, const char *e, const char *) {
        const QByteArrayView text = trimmed(QByteArrayView(b, e));
        if (text.isEmpty() || text.front() == ';')
            return true;
        const QByteArrayView name = headerName(text);
        if (!name.isNull()) {
            // Must run before the state below changes, since it files the section that just ended
            // using the old state and pending values.
            finishSection();
            // Only the first search list section is read; later ones are skipped, which matches
            // withSearchList replacing the first one.
            if (equalsNoCase(name, SearchList)) {
                in = searchListSeen ? In::Skipped : In::SearchList;
                searchListSeen = true;
                numbered.assign(MaxEntries + 1, QByteArrayView());
            } else {
                in = In::Other;
                pendingName = profile::cp932::decode(name);
                pendingGroup = 0;
                groupSeen = false;
            }
            return true;
        }
        if (in == In::Nothing || in == In::Skipped)
            return true;
        // Searching raw bytes is sound because the second byte of a cp932 double-byte character is
        // never below 0x40, and '=' is 0x3D.
        const qsizetype eq = text.indexOf('=');
        if (eq < 0)
            return true;
        const QByteArrayView key = trimmed(text.first(eq));
        const QByteArrayView value = trimmed(text.sliced(eq + 1));
        if (in == In::Other) {
            if (!groupSeen && equalsNoCase(key, "Group")) {
                pendingGroup = toInt(value);
                groupSeen = true;
            }
        } else if (const int j = numberedPosition(key)) {
            // The first key of a number answers; an empty value is kept (a
            // view into the bytes, never null) and skipped like a missing one.
            if (numbered[std::size_t(j)].isNull())
                numbered[std::size_t(j)] = unquoted(value);
        } else if (!listCountSeen && equalsNoCase(key, "ListCount")) {
            listCount = toInt(value);
            listCountSeen = true;
        }
        return true;
    });
    finishSection();
    return lists;
}

// Replaces the contents of the first search list section and copies the bytes around it unchanged.
// Without such a section, one is appended at the end.
QByteArray withSearchList(const QByteArray &bytes, const QStringList &entries)
{
    QByteArrayView eol = "\r\n";
    qsizetype bodyBegin = -1, bodyEnd = -1;
    bool firstLine = true;
    forEachLine(bytes, [&](const char *b, const char *e, const char *next) {
        // The first terminator found sets the style for all written lines; CR LF remains if the
        // input has none.
        if (firstLine && e != next) {
            eol = QByteArrayView(e, next);
            firstLine = false;
        }
        const QByteArrayView text = trimmed(QByteArrayView(b, e));
        const bool header = !headerName(text).isNull();
        if (bodyBegin < 0) {
            // Both offsets start just after the header line, so a section without content becomes
            // a pure insertion.
            if (header && equalsNoCase(headerName(text), SearchList))
                bodyBegin = bodyEnd = next - bytes.constData();
            return true;
        }
        // Stops at the next header. Until then each non-blank line extends the replaced range,
        // comments and unrelated keys included.
        if (header)
            return false;
        // Blank lines at the end of the section stay where they are.
        if (!text.isEmpty())
            bodyEnd = next - bytes.constData();
        return true;
    });

    QString body;
    body.reserve(entries.size() * 24 + 32);
    const QString lineEnd = QString::fromLatin1(eol);
    body += QLatin1String("ListCount=") + QString::number(entries.size()) + lineEnd;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The numbered key: at least two digits, built in place.
        char16_t key[12];
        // Filled from the right. For entry 1 the buffer gets '=', then '1', then a padding '0'
        // because fewer than three characters are in place, giving "01="; entry 100 needs no
        // padding.
        qsizetype at = std::size(key);
        key[--at] = u'=';
        for (qsizetype n = i + 1; n > 0 || at > qsizetype(std::size(key)) - 3; n /= 10)
            key[--at] = char16_t(u'0' + n % 10);
        body += QStringView(key + at, qsizetype(std::size(key)) - at);
        body += entries.at(i);
        body += lineEnd;
    }
    const QByteArray encoded = profile::cp932::encode(body);

    QByteArray out;
    if (bodyBegin < 0) {
        out.reserve(bytes.size() + encoded.size() + 32);
        out += bytes;
        // An unterminated last line is closed first, so that the new header starts on its own
        // line.
        if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r'))
            out += eol;
        out += "[Search-List]";
        out += eol;
        out += encoded;
        return out;
    }
    out.reserve(bytes.size() - (bodyEnd - bodyBegin) + encoded.size());
    out += QByteArrayView(bytes).first(bodyBegin);
    out += encoded;
    out += QByteArrayView(bytes).sliced(bodyEnd);
    return out;
}

// Returns an empty string on success, otherwise the failing call and its system error text. The
// target keeps its old contents until the rename.
QString replaceFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary file sits in the target's directory because rename cannot cross file systems.
    // mkostemp writes the chosen name into this buffer, which later calls reuse.
    QByteArray temp = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.floor-save-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("mkostemp: ") + QString::fromLocal8Bit(std::strerror(errno));
    auto fail = [&](const char *what) {
        // The message is built before close and unlink, which could overwrite errno.
        const QString reason = QString::fromLatin1(what) + QStringLiteral(": ")
            + QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(temp.constData());
        return reason;
    };
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("write");
        p += n;
        left -= n;
    }
    // Data is flushed before the rename, so that after a crash the target's name does not refer to
    // contents that never reached the disk.
    if (::fdatasync(fd) != 0)
        return fail("fdatasync");
    // This path does not use fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        ::unlink(temp.constData());
        return QStringLiteral("close: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const QString reason = QStringLiteral("rename: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temp.constData());
        return reason;
    }
    return {};
}

ListsWindow::ListsWindow(const formMain &like)
    : QWidget(nullptr, like.windowFlags())
{
    setFont(like.font());
    setFixedSize(like.size());
    // This order (search list, engines, groups) fixes the meaning of each index; setLists and
    // shown must keep to it.
    const std::array<const ListBox *, 3> places{like.lstList, like.lstEngine, like.lstGroup};
    for (std::size_t i = 0; i < m_views.size(); ++i) {
        m_views[i] = new QListView(this);
        m_views[i]->setGeometry(places[i]->geometry());
        // Lets the view measure one item instead of every one, which matters for long lists.
        m_views[i]->setUniformItemSizes(true);
        m_views[i]->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_views[i]->setModel(&m_models[i]);
    }
}

void ListsWindow::setLists(const Lists &lists)
{
    m_models[0].setStringList(lists.searchList);
    m_models[1].setStringList(lists.engines);
    m_models[2].setStringList(lists.groups);
}

// Reads back from the models, so the result is what the views currently present rather than a
// saved copy of the input.
Lists ListsWindow::shown() const
{
    return {m_models[0].stringList(), m_models[1].stringList(), m_models[2].stringList()};
}

} // namespace bench::floors
