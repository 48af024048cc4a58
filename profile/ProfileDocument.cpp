#include "profile/ProfileDocument.h"

#include "profile/Cp932.h"

#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace profile::detail {

namespace {

// Space, TAB, VT, FF and Ctrl-Z. None of them can be a trail byte, so a line
// of code page 932 bytes can be trimmed byte by byte.
constexpr bool isBlank(char16_t c) noexcept
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x1A;
}

// The parts of a line's text (its terminator left out) of n units, each
// width bytes wide.
template <typename Units>
LineParts classifyUnits(Units u, qsizetype n, qsizetype width)
{
    // What follows a NUL is kept in the line but is invisible to lookups.
    for (qsizetype i = 0; i < n; ++i) {
        if (u.at(i) == 0) {
            n = i;
            break;
        }
    }
    qsizetype b = 0, e = n;
    while (b < e && isBlank(u.at(b)))
        ++b;
    while (e > b && isBlank(u.at(e - 1)))
        --e;
    auto make = [&](Line::Kind kind, qsizetype nb, qsizetype ne, qsizetype vb, qsizetype ve) {
        return LineParts{kind, nb * width, ne * width, vb * width, ve * width};
    };
    if (b == e)
        return make(Line::Kind::Blank, 0, 0, 0, 0);
    const char16_t first = u.at(b);
    if (first == u';')
        return make(Line::Kind::Comment, b, e, 0, 0);
    if (first == u'[') {
        // Walk whole characters: a trail byte 0x5D is not a bracket.
        qsizetype close = -1;
        for (qsizetype i = b + 1; i < e; i += u.step(i, e)) {
            if (u.at(i) == u']')
                close = i;
        }
        if (close >= 0) {
            qsizetype nb = b + 1, ne = close;
            while (nb < ne && isBlank(u.at(nb)))
                ++nb;
            while (ne > nb && isBlank(u.at(ne - 1)))
                --ne;
            return make(Line::Kind::Section, nb, ne, 0, 0);
        }
    }
    // '=' is never a trail byte, so the first unit that is one is the first
    // character that is one.
    for (qsizetype i = b; i < e; ++i) {
        if (u.at(i) == u'=') {
            qsizetype ke = i;
            while (ke > b && isBlank(u.at(ke - 1)))
                --ke;
            qsizetype vb = i + 1;
            while (vb < e && isBlank(u.at(vb)))
                ++vb;
            return make(Line::Kind::Entry, b, ke, vb, e);
        }
    }
    return make(Line::Kind::Bare, b, e, 0, 0);
}

// The first unit of a line's text that is no blank, or 0 when the text is
// blank (up to its first NUL): a cheap look that tells blank lines apart.
template <typename Units>
char16_t firstVisible(Units u, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u.at(i);
        if (c == 0 || !isBlank(c))
            return c;
    }
    return 0;
}

bool isAscii(QByteArrayView v)
{
    for (char c : v) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

constexpr char16_t asciiLower(char16_t c) noexcept
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Names compare by their case-folded text. ASCII folds to its lower case.
QString foldedCp932(QByteArrayView v)
{
    if (!isAscii(v))
        return cp932::decode(v).toCaseFolded();
    QString s(v.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(s.data());
    for (qsizetype i = 0; i < v.size(); ++i)
        out[i] = asciiLower(static_cast<unsigned char>(v[i]));
    return s;
}

// Where a line that starts at pos ends: its text, then its terminator.
struct LineEnd {
    qsizetype textEnd;
    qsizetype eolLength;
};

// ---- The encodings of a file ------------------------------------------------
//
// Everything that depends on how a file encodes its text is one codec per
// encoding: the byte order mark, the width of a code unit, where a line
// ends, the walk over a line's characters, and the conversions between the
// file's bytes and the code page 932 bytes of the callers. The document
// reaches a codec only through withCodec(), whose switch names every
// encoding and has no default: a new encoding does not compile until it has
// a codec of its own.
//
// Units: a line's text as a run of units, for the classifier. at(i) is unit
// i (a byte, or a UTF-16 code unit); step(i, n) how many units the
// character at i takes, so that a walk never stops inside a character.

// The first CR or LF in [from, end), or end. Sixteen bytes at a time where
// the processor has the instructions for it: a file's lines run from one
// byte (runs of blank lines) to thousands.
const char *findLineBreak(const char *from, const char *end)
{
    const char *q = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - q >= 16; q += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (hits != 0)
            return q + __builtin_ctz(unsigned(hits));
    }
#endif
    while (q != end && *q != '\r' && *q != '\n')
        ++q;
    return q;
}

struct Cp932Codec {
    // No mark: a file is code page 932 unless a mark says otherwise.
    static QByteArrayView mark() { return {}; }
    static constexpr qsizetype width = 1;
    // The callers' code page 932 bytes go into the file as they are.
    static constexpr bool keepsCp932 = true;

    // In code page 932 no trail byte is CR or LF: lines split on raw bytes.
    static LineEnd lineEnd(const char *p, qsizetype pos, qsizetype size)
    {
        const char *const end = p + size;
        const char *const q = findLineBreak(p + pos, end);
        const qsizetype textEnd = q - p;
        if (q == end)
            return {textEnd, 0};
        return {textEnd, (*q == '\r' && q + 1 != end && q[1] == '\n') ? 2 : 1};
    }

    // The kind of a line's text, as classifyUnits() finds it, without its
    // parts: what a parse needs of every line.
    static Line::Kind kindOf(const char *p, qsizetype n)
    {
        if (const void *nul = std::memchr(p, 0, std::size_t(n)))
            n = static_cast<const char *>(nul) - p;
        qsizetype b = 0;
        while (b < n && isBlank(static_cast<unsigned char>(p[b])))
            ++b;
        if (b == n)
            return Line::Kind::Blank;
        if (p[b] == ';')
            return Line::Kind::Comment;
        if (p[b] == '[' && kindOfBracketed(p, b, n) == Line::Kind::Section)
            return Line::Kind::Section;
        // '=' is never a trail byte.
        return std::memchr(p + b, '=', std::size_t(n - b)) ? Line::Kind::Entry : Line::Kind::Bare;
    }
    // A line whose text starts with '[' at b is a header when a ']' follows
    // it, found walking whole characters.
    static Line::Kind kindOfBracketed(const char *p, qsizetype b, qsizetype n)
    {
        const Units u{reinterpret_cast<const unsigned char *>(p)};
        for (qsizetype i = b + 1; i < n; i += u.step(i, n)) {
            if (p[i] == ']')
                return Line::Kind::Section;
        }
        return Line::Kind::Bare;
    }

    struct Units {
        const unsigned char *p;
        char16_t at(qsizetype i) const { return p[i]; }
        qsizetype step(qsizetype i, qsizetype n) const
        {
            return (cp932::isLeadByte(p[i]) && i + 1 < n && cp932::isTrailByte(p[i + 1])) ? 2 : 1;
        }
    };

    static QString decode(QByteArrayView v) { return isAscii(v) ? QString::fromLatin1(v) : cp932::decode(v); }
    static QString fold(QByteArrayView v) { return foldedCp932(v); }
    // Bytes of the file as the callers' code page 932 bytes. They are that
    // already, but go through the tables as Windows' own reads do: a
    // character that has two byte pairs comes back as the pair Windows writes.
    static QByteArray toCp932(QByteArrayView v)
    {
        return isAscii(v) ? v.toByteArray() : cp932::encode(cp932::decode(v));
    }
    // Whether toCp932 gives v back unchanged, so that a caller may use the
    // file's own bytes.
    static bool isCp932AsIs(QByteArrayView v) { return isAscii(v); }
    // What a caller that decodes toCp932(v) reads. Decoding what the tables
    // encode gives back what they decoded (tst_cp932 checks every byte and
    // pair), so the round trip is left out.
    static QString readText(QByteArrayView v) { return decode(v); }
    static void appendFromCp932(QByteArray &out, QByteArrayView v) { out.append(v); }
    // Makes the text of an unterminated last line whole before a line ending
    // goes behind it.
    static void completeUnit(QByteArray &) { }
};

struct Utf16LeCodec {
    static QByteArrayView mark() { return QByteArrayView("\xFF\xFE", 2); }
    static constexpr qsizetype width = 2;
    static constexpr bool keepsCp932 = false;

    static char16_t unitAt(const char *p, qsizetype i)
    {
        return char16_t(static_cast<unsigned char>(p[i]) | (static_cast<unsigned char>(p[i + 1]) << 8));
    }

    // Lines split at the units 0D 00 and 0A 00. A last odd byte stays with
    // the last line.
    static LineEnd lineEnd(const char *p, qsizetype pos, qsizetype size)
    {
        qsizetype end = pos;
        while (end + 1 < size && unitAt(p, end) != u'\r' && unitAt(p, end) != u'\n')
            end += 2;
        if (end + 1 >= size)
            return {size, 0};
        return {end, (unitAt(p, end) == u'\r' && end + 3 < size && unitAt(p, end + 2) == u'\n') ? 4 : 2};
    }

    struct Units {
        const unsigned char *p;
        char16_t at(qsizetype i) const { return char16_t(p[2 * i] | (p[2 * i + 1] << 8)); }
        qsizetype step(qsizetype, qsizetype) const { return 1; }
    };

    static Line::Kind kindOf(const char *p, qsizetype n)
    {
        return classifyUnits(Units{reinterpret_cast<const unsigned char *>(p)}, n / width, width).kind;
    }

    // A last odd byte is not text.
    static QString decode(QByteArrayView v)
    {
        QString s(v.size() / 2, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(s.data());
        for (qsizetype i = 0; i < s.size(); ++i)
            out[i] = unitAt(v.data(), 2 * i);
        return s;
    }
    static QString fold(QByteArrayView v) { return decode(v).toCaseFolded(); }
    static QByteArray toCp932(QByteArrayView v) { return cp932::encode(decode(v)); }
    static bool isCp932AsIs(QByteArrayView) { return false; }
    // A character that code page 932 cannot hold reads as its stand-in.
    static QString readText(QByteArrayView v) { return cp932::decode(toCp932(v)); }
    static void appendFromCp932(QByteArray &out, QByteArrayView v)
    {
        const QString s = Cp932Codec::decode(v);
        const qsizetype at = out.size();
        out.resize(at + s.size() * 2);
        qToLittleEndian<char16_t>(s.utf16(), s.size(), out.data() + at);
    }
    // A file cut after half a code unit: the unit is completed, so that the
    // lines after it stay aligned.
    static void completeUnit(QByteArray &raw)
    {
        if (raw.size() % 2 != 0)
            raw += '\0';
    }
};

template <typename Fn>
decltype(auto) withCodec(Document::Encoding encoding, Fn &&fn)
{
    switch (encoding) {
    case Document::Encoding::Cp932:
        return fn(Cp932Codec{});
    case Document::Encoding::Utf16Le:
        return fn(Utf16LeCodec{});
    }
    Q_UNREACHABLE();
}

// The encodings that a mark at the start of a file selects; any other file
// is code page 932.
constexpr Document::Encoding kMarkedEncodings[] = {Document::Encoding::Utf16Le};

Document::Encoding detectEncoding(QByteArrayView bytes)
{
    for (const Document::Encoding e : kMarkedEncodings) {
        if (withCodec(e, [&](auto codec) { return bytes.startsWith(codec.mark()); }))
            return e;
    }
    return Document::Encoding::Cp932;
}

template <typename Codec>
typename Codec::Units unitsOf(const char *p)
{
    return typename Codec::Units{reinterpret_cast<const unsigned char *>(p)};
}

// A last odd byte is not text.
template <typename Codec>
LineParts classifyText(QByteArrayView text)
{
    return classifyUnits(unitsOf<Codec>(text.data()), text.size() / Codec::width, Codec::width);
}

QByteArrayView trimmedBytes(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && isBlank(static_cast<unsigned char>(v[b])))
        ++b;
    while (e > b && isBlank(static_cast<unsigned char>(v[e - 1])))
        --e;
    return v.sliced(b, e - b);
}

// FNV-1a over the UTF-16 units, then a 64-bit finaliser for the low bits
// that pick the slot.
struct NameHasher {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void add(char16_t u) { h = (h ^ u) * 0x100000001b3ull; }
    std::uint64_t done() const
    {
        std::uint64_t x = h;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return x;
    }
};

std::uint64_t hashOf(QStringView folded)
{
    NameHasher h;
    for (const QChar c : folded)
        h.add(c.unicode());
    return h.done();
}

// A caller's name folded for one lookup: a short ASCII name is folded into
// the object itself. Lives no longer than the name it was made from.
class LookupName {
public:
    explicit LookupName(QByteArrayView cp932Name)
    {
        const QByteArrayView t = trimmedBytes(cp932Name);
        // Most names are short ASCII: folded into the buffer, with no allocation.
        if (t.size() <= qsizetype(std::size(m_buffer)) && isAscii(t)) {
            for (qsizetype i = 0; i < t.size(); ++i)
                m_buffer[i] = asciiLower(static_cast<unsigned char>(t[i]));
            m_name = QString::fromRawData(reinterpret_cast<const QChar *>(m_buffer), t.size());
        } else {
            m_name = foldedCp932(t);
        }
    }
    LookupName(const LookupName &) = delete;
    LookupName &operator=(const LookupName &) = delete;
    const QString &folded() const { return m_name; }

private:
    char16_t m_buffer[64];
    QString m_name;
};

// Up to this many lines, the line records are made for every line there
// may be; beyond, for those there are, counted first.
constexpr std::size_t kCountedRecords = std::size_t(1) << 20;

// A section with no more lines than this is searched line by line; a
// longer one gets a key index at its second lookup.
constexpr std::size_t kScanLines = 2;

// The key of a numbered position: n in decimal, at least minDigits digits.
QByteArray numberedKey(std::int64_t n, int minDigits)
{
    QByteArray key = QByteArray::number(n);
    if (key.size() < minDigits)
        key.prepend(QByteArray(minDigits - key.size(), '0'));
    return key;
}

// Offsets of a line record are 32-bit: a file holds at most 1 GiB, and the
// edit bytes are made again from scratch before they outgrow that.
std::uint32_t offset32(qsizetype n)
{
    if (n < 0 || n > qsizetype(0xFFFFFFFFu))
        throw std::bad_alloc();
    return std::uint32_t(n);
}

} // namespace

// ---- Parsing and writing out -------------------------------------------------

template <typename Codec>
void Document::parseAs(Document &d)
{
    const char *p = d.m_data.constData();
    const qsizetype size = d.m_data.size();
    // The mark is not part of line 1.
    const qsizetype start = Codec::mark().size();
    d.m_prefix = d.m_data.first(start);

    // The arrays are made at their size, so that the lines of a large file
    // cost no more than their records, with no growth to spare. Every line
    // but the last ends at a CR, an LF or a CR LF, and every header holds a
    // '[': counted over the bytes (a loop the compiler makes vector code
    // of), an upper bound of both for either encoding.
    std::size_t lf = 0, cr = 0, crlf = 0, brackets = 0;
    for (qsizetype i = start; i < size; ++i) {
        lf += p[i] == '\n';
        cr += p[i] == '\r';
        brackets += p[i] == '[';
    }
    for (qsizetype i = start; i + 1 < size; ++i)
        crlf += (p[i] == '\r') & (p[i + 1] == '\n');
    std::size_t records = lf + cr - crlf + 1;
    // Past a million lines, blank runs may fold many of them into one
    // record: count the records themselves. A run of terminated blank lines
    // is one record; the unterminated last line never joins a run, so that
    // terminating it touches it alone.
    if (records > kCountedRecords) {
        records = brackets = 0;
        bool inRun = false;
        for (qsizetype pos = start; pos < size;) {
            const LineEnd e = Codec::lineEnd(p, pos, size);
            const char16_t first = firstVisible(unitsOf<Codec>(p + pos), (e.textEnd - pos) / Codec::width);
            if (first == 0 && e.eolLength > 0) {
                records += inRun ? 0 : 1;
                inRun = true;
            } else {
                ++records;
                brackets += first == u'[' ? 1 : 0;
                inRun = false;
            }
            pos = e.textEnd + e.eolLength;
        }
    }
    d.m_lines.reserve(records);
    d.m_sections.reserve(std::min(brackets, records) + 1);

    d.m_sections.emplace_back();
    std::size_t cur = 0;
    std::uint32_t bodyLines = 0;
    bool inRun = false;
    for (qsizetype pos = start; pos < size;) {
        const LineEnd e = Codec::lineEnd(p, pos, size);
        const qsizetype textLength = e.textEnd - pos;
        const Line::Kind kind = Codec::kindOf(p + pos, textLength);
        const std::uint32_t lineSize = std::uint32_t(textLength + e.eolLength);
        if (kind == Line::Kind::Blank && e.eolLength > 0 && inRun) {
            d.m_lines.back().size += lineSize;
        } else {
            if (kind == Line::Kind::Section) {
                d.m_sections[cur].end = std::uint32_t(d.m_lines.size());
                Section &next = d.m_sections.emplace_back();
                cur = d.m_sections.size() - 1;
                next.begin = std::uint32_t(d.m_lines.size());
                next.hasHeader = true;
                bodyLines = 0;
            } else {
                ++bodyLines;
                if (kind != Line::Kind::Blank)
                    d.m_sections[cur].contentEnd = bodyLines;
            }
            d.m_lines.push_back(Line{std::uint32_t(pos), lineSize, kind, false, std::uint8_t(e.eolLength)});
            inRun = kind == Line::Kind::Blank && e.eolLength > 0;
        }
        pos = e.textEnd + e.eolLength;
    }
    d.m_sections[cur].end = std::uint32_t(d.m_lines.size());
}

Document Document::parse(QByteArray bytes)
{
    if (bytes.size() > qsizetype(0xFFFFFFFFu))
        throw std::bad_alloc();
    Document d;
    d.m_data = std::move(bytes);
    d.m_original = d.m_data;
    d.m_encoding = detectEncoding(d.m_data);
    withCodec(d.m_encoding, [&](auto codec) { parseAs<decltype(codec)>(d); });
    return d;
}

QByteArray Document::serialize() const
{
    qsizetype total = m_prefix.size();
    for (const Section &s : m_sections) {
        if (s.hasHeader)
            total += m_lines[s.begin].size;
        for (const Line &l : bodyOf(s))
            total += l.size;
    }
    QByteArray out(total, Qt::Uninitialized);
    char *o = out.data();
    auto put = [&](const Line &l) {
        std::memcpy(o, bytesOf(l).data(), l.size);
        o += l.size;
    };
    std::memcpy(o, m_prefix.constData(), std::size_t(m_prefix.size()));
    o += m_prefix.size();
    for (const Section &s : m_sections) {
        if (s.hasHeader)
            put(m_lines[s.begin]);
        for (const Line &l : bodyOf(s))
            put(l);
    }
    return out;
}

qsizetype Document::byteSize() const
{
    qsizetype total = m_data.size() + m_edits.size();
    total += qsizetype(m_lines.capacity() * sizeof(Line) + m_sections.capacity() * sizeof(Section));
    for (const Section &s : m_sections) {
        if (s.own)
            total += qsizetype(s.own->capacity() * sizeof(Line));
    }
    return total;
}

void Document::markWritten(const QByteArray &bytes)
{
    // The lines as they now stand are bytes, in order: point them there, and
    // gather them into the one array again.
    std::size_t records = 0;
    for (const Section &s : m_sections)
        records += (s.hasHeader ? 1 : 0) + bodyOf(s).size();
    std::vector<Line> lines;
    lines.reserve(records);
    std::uint32_t at = std::uint32_t(m_prefix.size());
    auto place = [&](Line l) {
        l.begin = at;
        l.edited = false;
        at += l.size;
        lines.push_back(l);
    };
    for (Section &s : m_sections) {
        const std::uint32_t begin = std::uint32_t(lines.size());
        if (s.hasHeader)
            place(m_lines[s.begin]);
        for (const Line &l : bodyOf(s))
            place(l);
        s.begin = begin;
        s.end = std::uint32_t(lines.size());
        s.own.reset();
    }
    Q_ASSERT(at == bytes.size());
    m_lines = std::move(lines);
    m_data = bytes;
    m_edits = QByteArray();
    m_original = bytes;
    m_changed = false;
}

// ---- Lines ----------------------------------------------------------------------

QByteArrayView Document::bytesOf(const Line &line) const
{
    const QByteArray &store = line.edited ? m_edits : m_data;
    return QByteArrayView(store.constData() + line.begin, line.size);
}

LineParts Document::partsOf(const Line &line) const
{
    Q_ASSERT(line.kind != Line::Kind::Blank); // a run's bytes are several lines
    const QByteArrayView b = bytesOf(line);
    return classify(b.first(b.size() - line.eolLength), m_encoding);
}

LineParts Document::classify(QByteArrayView text, Encoding enc)
{
    return withCodec(enc, [&](auto codec) { return classifyText<decltype(codec)>(text); });
}

std::span<Line> Document::bodyOf(const Section &sec)
{
    if (sec.own)
        return *sec.own;
    return std::span<Line>(m_lines.data() + sec.begin + (sec.hasHeader ? 1 : 0), m_lines.data() + sec.end);
}

std::span<const Line> Document::bodyOf(const Section &sec) const
{
    if (sec.own)
        return *sec.own;
    return std::span<const Line>(m_lines.data() + sec.begin + (sec.hasHeader ? 1 : 0), m_lines.data() + sec.end);
}

std::vector<Line> &Document::ownBody(Section &sec)
{
    if (!sec.own) {
        const std::span<const Line> body = std::as_const(*this).bodyOf(sec);
        sec.own = std::make_unique<std::vector<Line>>(body.begin(), body.end());
    }
    return *sec.own;
}

QString Document::foldName(QByteArrayView cp932Name)
{
    return foldedCp932(trimmedBytes(cp932Name));
}

QString Document::foldedNameOf(const Line &line, const LineParts &parts) const
{
    const QByteArrayView v = bytesOf(line).sliced(parts.nameBegin, parts.nameEnd - parts.nameBegin);
    return withCodec(m_encoding, [&](auto codec) { return codec.fold(v); });
}

void NameIndex::clear()
{
    m_slots.clear();
    m_used = 0;
}

void NameIndex::reserve(std::size_t names)
{
    std::size_t size = 16;
    while (size < names * 2)
        size *= 2;
    if (size <= m_slots.size())
        return;
    std::vector<Slot> table(size);
    const std::size_t mask = size - 1;
    for (const Slot &slot : m_slots) {
        if (slot.value == Empty)
            continue;
        std::size_t j = slot.check & mask;
        while (table[j].value != Empty)
            j = (j + 1) & mask;
        table[j] = slot;
    }
    m_slots = std::move(table);
}

void NameIndex::grow()
{
    reserve(std::max<std::size_t>(m_used + 1, m_slots.size()));
}

std::uint64_t Document::foldedHashOf(const Line &line) const
{
    const LineParts parts = partsOf(line);
    const QByteArrayView v = bytesOf(line).sliced(parts.nameBegin, parts.nameEnd - parts.nameBegin);
    return withCodec(m_encoding, [&](auto codec) {
        using Codec = decltype(codec);
        const auto u = unitsOf<Codec>(v.data());
        const qsizetype n = v.size() / Codec::width;
        NameHasher h;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = u.at(i);
            if (c >= 0x80)
                return hashOf(Codec::fold(v));
            h.add(asciiLower(c));
        }
        return h.done();
    });
}

bool Document::nameIs(const Line &line, const LineParts &parts, QStringView folded) const
{
    const QByteArrayView v = bytesOf(line).sliced(parts.nameBegin, parts.nameEnd - parts.nameBegin);
    return withCodec(m_encoding, [&](auto codec) {
        using Codec = decltype(codec);
        const auto u = unitsOf<Codec>(v.data());
        const qsizetype n = v.size() / Codec::width;
        for (qsizetype i = 0; i < n; ++i) {
            if (u.at(i) >= 0x80)
                return Codec::fold(v) == folded;
        }
        if (n != folded.size())
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            if (asciiLower(u.at(i)) != folded[i].unicode())
                return false;
        }
        return true;
    });
}

QByteArray Document::outText(const Line &line, qsizetype begin, qsizetype end) const
{
    const QByteArrayView v = bytesOf(line).sliced(begin, end - begin);
    return withCodec(m_encoding, [&](auto codec) { return codec.toCp932(v); });
}

namespace {

// The value of an entry as a string read gives it: one pair of matching
// outer quotes removed. Quotes are ASCII, and in code page 932 never a
// trail byte.
template <typename Codec>
QByteArrayView unquoted(QByteArrayView line, const LineParts &parts)
{
    qsizetype b = parts.valueBegin, e = parts.valueEnd;
    if (e - b >= 2 * Codec::width) {
        const auto u = unitsOf<Codec>(line.data());
        const char16_t first = u.at(b / Codec::width), last = u.at(e / Codec::width - 1);
        if ((first == u'"' || first == u'\'') && last == first) {
            b += Codec::width;
            e -= Codec::width;
        }
    }
    return line.sliced(b, e - b);
}

} // namespace

QByteArray Document::valueOf(const Line &line, const LineParts &parts) const
{
    return withCodec(m_encoding, [&](auto codec) {
        using Codec = decltype(codec);
        const QByteArrayView v = unquoted<Codec>(bytesOf(line), parts);
        // The file's own bytes where they are the answer already: a load
        // reads tens of thousands of values.
        if (Codec::isCp932AsIs(v))
            return QByteArray::fromRawData(v.data(), v.size());
        return Codec::toCp932(v);
    });
}

// ---- Lookups --------------------------------------------------------------------

void Document::noteName(Section &sec) const
{
    const LineParts parts = partsOf(m_lines[sec.begin]);
    sec.nameBegin = std::uint32_t(parts.nameBegin);
    sec.nameEnd = std::uint32_t(parts.nameEnd);
}

void Document::buildSectionIndex()
{
    m_sectionIndex.clear();
    m_sectionIndex.reserve(m_sections.size());
    for (std::size_t i = 1; i < m_sections.size(); ++i) {
        const Line &header = m_lines[m_sections[i].begin];
        noteName(m_sections[i]);
        m_sections[i].firstOfName = m_sectionIndex.insertFirst(
            foldedHashOf(header), std::uint32_t(i), [&](std::uint32_t other) {
                const Line &o = m_lines[m_sections[other].begin];
                return nameIs(o, partsOf(o), foldedNameOf(header, partsOf(header)));
            });
    }
    m_sectionIndexBuilt = true;
}

void Document::buildKeyIndex(Section &sec)
{
    sec.keys = std::make_unique<NameIndex>();
    const std::span<const Line> body = bodyOf(sec);
    sec.keys->reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const Line &line = body[i];
        if (line.kind != Line::Kind::Entry)
            continue;
        sec.keys->insertFirst(foldedHashOf(line), std::uint32_t(i), [&](std::uint32_t other) {
            const Line &o = body[other];
            return nameIs(o, partsOf(o), foldedNameOf(line, partsOf(line)));
        });
    }
}

int Document::findSection(const QString &folded)
{
    if (!m_sectionIndexBuilt)
        buildSectionIndex();
    return int(m_sectionIndex.find(hashOf(folded), [&](std::uint32_t i) {
        const Section &sec = m_sections[i];
        LineParts parts;
        parts.nameBegin = sec.nameBegin;
        parts.nameEnd = sec.nameEnd;
        return nameIs(m_lines[sec.begin], parts, folded);
    }));
}

qsizetype Document::findKey(int s, const QString &folded, LineParts *found)
{
    Section &sec = m_sections[std::size_t(s)];
    const std::span<const Line> body = bodyOf(sec);
    if (body.size() <= kScanLines || (!sec.keys && !std::exchange(sec.searched, true))) {
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i].kind != Line::Kind::Entry)
                continue;
            const LineParts parts = partsOf(body[i]);
            if (nameIs(body[i], parts, folded)) {
                if (found)
                    *found = parts;
                return qsizetype(i);
            }
        }
        return -1;
    }
    if (!sec.keys)
        buildKeyIndex(sec);
    return qsizetype(sec.keys->find(hashOf(folded), [&](std::uint32_t i) {
        const LineParts parts = partsOf(body[i]);
        if (!nameIs(body[i], parts, folded))
            return false;
        if (found)
            *found = parts;
        return true;
    }));
}

std::int32_t Document::numberedPosition(const Line &line, const LineParts &parts, std::int32_t count,
                                        int minDigits) const
{
    const QByteArrayView name = bytesOf(line).sliced(parts.nameBegin, parts.nameEnd - parts.nameBegin);
    return withCodec(m_encoding, [&](auto codec) -> std::int32_t {
        using Codec = decltype(codec);
        const auto u = unitsOf<Codec>(name.data());
        const qsizetype n = name.size() / Codec::width;
        // Digits only, and no zeros in front beyond the padding: any other
        // name is not the key of a position (digits have no case to fold).
        if (n == 0 || n < minDigits || n > 10 || (n > minDigits && u.at(0) == u'0'))
            return 0;
        std::int64_t value = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = u.at(i);
            if (c < u'0' || c > u'9')
                return 0;
            value = value * 10 + (c - u'0');
        }
        return value >= 1 && value <= count ? std::int32_t(value) : 0;
    });
}

const QByteArray &Document::sectionNames()
{
    if (!m_sectionNamesBuilt) {
        m_sectionNames.clear();
        for (std::size_t i = 1; i < m_sections.size(); ++i) {
            const Line &header = m_lines[m_sections[i].begin];
            const LineParts parts = partsOf(header);
            m_sectionNames += outText(header, parts.nameBegin, parts.nameEnd);
            m_sectionNames += '\0';
        }
        m_sectionNamesBuilt = true;
    }
    return m_sectionNames;
}

QByteArray Document::keyNames(QByteArrayView app)
{
    QByteArray out;
    const int s = findSection(LookupName(app).folded());
    if (s < 0)
        return out;
    for (const Line &l : bodyOf(m_sections[std::size_t(s)])) {
        if (l.kind == Line::Kind::Entry) {
            const LineParts parts = partsOf(l);
            out += outText(l, parts.nameBegin, parts.nameEnd);
            out += '\0';
        }
    }
    return out;
}

QByteArray Document::sectionText(QByteArrayView app)
{
    QByteArray out;
    const int s = findSection(LookupName(app).folded());
    if (s < 0)
        return out;
    for (const Line &l : bodyOf(m_sections[std::size_t(s)])) {
        if (l.kind == Line::Kind::Entry) {
            const LineParts parts = partsOf(l);
            out += outText(l, parts.nameBegin, parts.nameEnd);
            out += '=';
            out += outText(l, parts.valueBegin, parts.valueEnd);
            out += '\0';
        } else if (l.kind == Line::Kind::Bare) {
            const LineParts parts = partsOf(l);
            out += outText(l, parts.nameBegin, parts.nameEnd);
            out += '\0';
        }
    }
    return out;
}

std::optional<QByteArray> Document::value(QByteArrayView app, QByteArrayView key)
{
    const int s = findSection(LookupName(app).folded());
    if (s < 0)
        return std::nullopt;
    LineParts parts;
    const qsizetype k = findKey(s, LookupName(key).folded(), &parts);
    if (k < 0)
        return std::nullopt;
    return valueOf(bodyOf(m_sections[std::size_t(s)])[std::size_t(k)], parts);
}

QStringList Document::numberedValues(QByteArrayView app, std::int32_t count, int minDigits, const QString &missing)
{
    QStringList out;
    if (count <= 0)
        return out;
    // Where each position's value stands: its line and its text there.
    struct Found {
        std::uint32_t line = 0xFFFFFFFFu;
        std::uint32_t begin = 0, end = 0;
    };
    std::vector<Found> at(static_cast<std::size_t>(count));
    std::span<const Line> body;
    const int s = findSection(LookupName(app).folded());
    if (s >= 0) {
        body = bodyOf(m_sections[std::size_t(s)]);
        withCodec(m_encoding, [&](auto codec) {
            using Codec = decltype(codec);
            for (std::size_t i = 0; i < body.size(); ++i) {
                const Line &line = body[i];
                if (line.kind != Line::Kind::Entry)
                    continue;
                const LineParts parts = partsOf(line);
                const std::int32_t n = numberedPosition(line, parts, count, minDigits);
                // The first entry of a key answers, as a lookup finds it.
                if (n == 0 || at[std::size_t(n - 1)].line != 0xFFFFFFFFu)
                    continue;
                const QByteArrayView bytes = bytesOf(line);
                const QByteArrayView v = unquoted<Codec>(bytes, parts);
                at[std::size_t(n - 1)] = Found{std::uint32_t(i), std::uint32_t(v.data() - bytes.data()),
                                               std::uint32_t(v.data() - bytes.data() + v.size())};
            }
        });
    }
    out.reserve(count);
    withCodec(m_encoding, [&](auto codec) {
        using Codec = decltype(codec);
        for (const Found &f : at) {
            if (f.line == 0xFFFFFFFFu)
                out.append(missing);
            else
                out.append(Codec::readText(bytesOf(body[f.line]).sliced(f.begin, f.end - f.begin)));
        }
    });
    return out;
}

std::vector<std::optional<QByteArray>> Document::valueInEverySection(QByteArrayView key)
{
    if (!m_sectionIndexBuilt)
        buildSectionIndex();
    const LookupName folded(key);
    std::vector<std::optional<QByteArray>> out;
    out.reserve(m_sections.size() - 1);
    for (std::size_t i = 1; i < m_sections.size(); ++i) {
        // A listed name goes back to the first section of its name. In code
        // page 932 that is the first with this header's folded name: the
        // name's trip through the tables gives the text it had. A UTF-16LE
        // name may come back otherwise ("?" for a character the code page
        // lacks), so it is looked up as the caller would look it up.
        int s = int(m_sections[i].firstOfName);
        withCodec(m_encoding, [&](auto codec) {
            using Codec = decltype(codec);
            if constexpr (!Codec::keepsCp932) {
                const Line &header = m_lines[m_sections[i].begin];
                const LineParts parts = partsOf(header);
                s = findSection(LookupName(outText(header, parts.nameBegin, parts.nameEnd)).folded());
            }
        });
        if (s < 0) {
            out.emplace_back();
            continue;
        }
        LineParts parts;
        const qsizetype k = findKey(s, folded.folded(), &parts);
        if (k < 0)
            out.emplace_back();
        else
            out.emplace_back(valueOf(bodyOf(m_sections[std::size_t(s)])[std::size_t(k)], parts));
    }
    return out;
}

// ---- Edits --------------------------------------------------------------------

QByteArray Document::encodeText(QByteArrayView cp932Text) const
{
    QByteArray out;
    withCodec(m_encoding, [&](auto codec) { codec.appendFromCp932(out, cp932Text); });
    return out;
}

QByteArray Document::eol()
{
    if (!m_eolKnown) {
        m_eol.clear();
        // The terminator of the file's first terminated line: a line's
        // ends it; a run's first line's comes first in the run.
        auto look = [this](const Line &l) {
            if (l.eolLength == 0)
                return false;
            const QByteArrayView b = bytesOf(l);
            const LineEnd e = withCodec(m_encoding, [&](auto codec) { return codec.lineEnd(b.data(), 0, b.size()); });
            m_eol = b.sliced(e.textEnd, e.eolLength).toByteArray();
            return true;
        };
        for (const Section &s : m_sections) {
            if (s.hasHeader && look(m_lines[s.begin]))
                break;
            bool found = false;
            for (const Line &l : bodyOf(s)) {
                if ((found = look(l)))
                    break;
            }
            if (found)
                break;
        }
        // A file without any line ending gets the one Windows writes.
        if (m_eol.isEmpty())
            m_eol = encodeText("\r\n");
        m_eolKnown = true;
    }
    return m_eol;
}

Line Document::storeLine(QByteArrayView bytes, qsizetype eolLength)
{
    Line line;
    line.begin = offset32(m_edits.size());
    line.size = offset32(bytes.size());
    offset32(m_edits.size() + bytes.size());
    line.edited = true;
    line.eolLength = std::uint8_t(eolLength);
    line.kind = classify(bytes.first(bytes.size() - eolLength), m_encoding).kind;
    m_edits.append(bytes);
    return line;
}

Line Document::makeLine(QByteArrayView content)
{
    const QByteArray end = eol();
    QByteArray bytes = encodeText(content);
    bytes += end;
    return storeLine(bytes, end.size());
}

Line *Document::lastLine()
{
    for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it) {
        const std::span<Line> body = bodyOf(*it);
        if (!body.empty())
            return &body.back();
        if (it->hasHeader)
            return &m_lines[it->begin];
    }
    return nullptr;
}

void Document::terminateLastLine()
{
    Line *last = lastLine();
    if (!last || last->eolLength != 0)
        return;
    const QByteArray end = eol();
    QByteArray bytes = bytesOf(*last).toByteArray();
    const qsizetype before = bytes.size();
    withCodec(m_encoding, [&](auto codec) { codec.completeUnit(bytes); });
    // A completed unit is text now: the line may read otherwise (its kind,
    // a header's name, a key), and the parsed form must follow the file.
    if (bytes.size() != before)
        m_needsReparse = true;
    bytes += end;
    *last = storeLine(bytes, end.size());
    m_changed = true;
}

void Document::updateContentEnd(Section &sec)
{
    const std::span<const Line> body = bodyOf(sec);
    std::size_t n = body.size();
    while (n > 0 && body[n - 1].kind == Line::Kind::Blank)
        --n;
    sec.contentEnd = std::uint32_t(n);
}

void Document::sectionsChanged()
{
    m_sectionIndexBuilt = false;
    m_sectionNamesBuilt = false;
}

void Document::reparseIfNeeded()
{
    if (!m_needsReparse)
        return;
    const QByteArray original = m_original;
    *this = parse(serialize());
    m_original = original;
    m_changed = true;
}

void Document::appendSection(QByteArrayView app, const std::vector<QByteArrayView> &lines)
{
    terminateLastLine();
    const QByteArrayView name = trimmedBytes(app);
    // The brackets and the name converted each on its own, as they are
    // separate texts: a stray lead byte at the name's end keeps its place.
    const QByteArray end = eol();
    const Line header = storeLine(encodeText("[") + encodeText(name) + encodeText("]") + end, end.size());
    // A name ending in a stray lead byte swallows the bracket: the line is
    // then not a header, and the parsed form must follow the file.
    if (header.kind != Line::Kind::Section || foldedNameOf(header, partsOf(header)) != foldName(name))
        m_needsReparse = true;
    auto body = std::make_unique<std::vector<Line>>();
    body->reserve(lines.size());
    for (QByteArrayView l : lines) {
        body->push_back(makeLine(l));
        if (body->back().kind == Line::Kind::Section)
            m_needsReparse = true;
    }
    m_lines.push_back(header);
    Section sec;
    sec.hasHeader = true;
    sec.begin = std::uint32_t(m_lines.size() - 1);
    sec.end = sec.begin + 1;
    sec.own = std::move(body);
    updateContentEnd(sec);
    m_sections.push_back(std::move(sec));
    if (m_sectionIndexBuilt) {
        noteName(m_sections.back());
        m_sections.back().firstOfName = m_sectionIndex.insertFirst(
            foldedHashOf(header), std::uint32_t(m_sections.size() - 1), [&](std::uint32_t other) {
                const Line &o = m_lines[m_sections[other].begin];
                return nameIs(o, partsOf(o), foldedNameOf(header, partsOf(header)));
            });
    }
    m_sectionNamesBuilt = false;
    m_changed = true;
    reparseIfNeeded();
}

void Document::setValue(QByteArrayView app, QByteArrayView key, QByteArrayView value)
{
    const QByteArrayView keyName = trimmedBytes(key);
    const QByteArray lineText = keyName.toByteArray() + '=' + value.toByteArray();
    const int s = findSection(foldName(app));
    if (s < 0) {
        appendSection(app, {QByteArrayView(lineText)});
        return;
    }
    const QString foldedKey = foldName(keyName);
    const qsizetype k = findKey(s, foldedKey);
    if (k >= 0) {
        Line &line = bodyOf(m_sections[std::size_t(s)])[std::size_t(k)];
        const QByteArrayView old = bytesOf(line);
        const LineParts parts = partsOf(line);
        QByteArray raw = old.first(parts.valueBegin).toByteArray();
        raw += encodeText(value);
        raw += old.sliced(parts.valueEnd);
        if (raw != old) {
            const Line edited = storeLine(raw, line.eolLength);
            // Only the value changed, but what it holds can make the line
            // read as another kind ("[a=" given "]" is a header).
            if (edited.kind != Line::Kind::Entry || !nameIs(edited, partsOf(edited), foldedKey))
                m_needsReparse = true;
            line = edited;
            m_changed = true;
            reparseIfNeeded();
        }
        return;
    }
    Section &sec = m_sections[std::size_t(s)];
    const bool afterHeader = sec.contentEnd == 0;
    if ((afterHeader ? headerOf(sec) : bodyOf(sec)[sec.contentEnd - 1]).eolLength == 0)
        terminateLastLine(); // that line is the file's last
    const Line line = makeLine(lineText);
    if (line.kind != Line::Kind::Entry || !nameIs(line, partsOf(line), foldedKey))
        m_needsReparse = true; // e.g. a key holding '=' or starting with ';'
    std::vector<Line> &body = ownBody(sec);
    const std::size_t at = sec.contentEnd;
    body.insert(body.begin() + qsizetype(at), line);
    ++sec.contentEnd;
    if (sec.keys && !m_needsReparse)
        sec.keys->insertFirst(hashOf(foldedKey), std::uint32_t(at), [](std::uint32_t) { return false; });
    m_changed = true;
    reparseIfNeeded();
}

void Document::setNumberedValues(QByteArrayView app, const std::vector<QByteArrayView> &values, int minDigits)
{
    const std::int32_t count = std::int32_t(std::min<std::size_t>(values.size(), 0x7FFFFFFF));
    auto setOne = [&](std::int32_t n) { setValue(app, numberedKey(n + 1, minDigits), values[std::size_t(n)]); };
    // Positions before from are written. Each write goes one by one while
    // it may do more than add a line at the section's end: while the
    // section is missing, or its last line is the file's unterminated last
    // line (terminating it can change what the file reads as).
    std::int32_t from = 0;
    int s = -1;
    while (from < count) {
        s = findSection(foldName(app));
        if (s >= 0) {
            const Section &sec = m_sections[std::size_t(s)];
            const Line &before = sec.contentEnd > 0 ? bodyOf(sec)[sec.contentEnd - 1] : m_lines[sec.begin];
            if (before.eolLength > 0)
                break;
        }
        setOne(from++);
    }
    if (from == count)
        return;
    // The positions left are all new keys unless the section already holds
    // one of them: then a write may change a line in place.
    Section &sec = m_sections[std::size_t(s)];
    for (const Line &l : bodyOf(sec)) {
        if (l.kind == Line::Kind::Entry && numberedPosition(l, partsOf(l), count, minDigits) > from) {
            while (from < count)
                setOne(from++);
            return;
        }
    }
    // Each line "key=value" and the file's line ending, made as setValue()
    // makes a new key's line; such a line is always an entry of that key.
    const QByteArray end = eol();
    std::vector<Line> fresh;
    fresh.reserve(std::size_t(count - from));
    auto digitCount = [](std::int32_t n) {
        qsizetype d = 1;
        for (; n >= 10; n /= 10)
            ++d;
        return d;
    };
    withCodec(m_encoding, [&](auto codec) {
        using Codec = decltype(codec);
        if constexpr (Codec::keepsCp932) {
            // The bytes go in as they are: one block for all the lines.
            qsizetype total = 0;
            for (std::int32_t n = from; n < count; ++n)
                total += std::max<qsizetype>(digitCount(n + 1), minDigits) + 1 + values[std::size_t(n)].size()
                    + end.size();
            const qsizetype base = m_edits.size();
            offset32(base + total);
            m_edits.resize(base + total);
            char *const start = m_edits.data();
            char *o = start + base;
            for (std::int32_t n = from; n < count; ++n) {
                Line line;
                line.begin = std::uint32_t(o - start);
                for (qsizetype pad = digitCount(n + 1); pad < minDigits; ++pad)
                    *o++ = '0';
                o = std::to_chars(o, o + 16, n + 1).ptr;
                *o++ = '=';
                const QByteArrayView value = values[std::size_t(n)];
                std::memcpy(o, value.data(), std::size_t(value.size()));
                o += value.size();
                std::memcpy(o, end.constData(), std::size_t(end.size()));
                o += end.size();
                line.size = std::uint32_t(o - start) - line.begin;
                line.edited = true;
                line.eolLength = std::uint8_t(end.size());
                line.kind = Line::Kind::Entry;
                fresh.push_back(line);
            }
            Q_ASSERT(o == start + base + total);
            return;
        }
        char digits[16];
        for (std::int32_t n = from; n < count; ++n) {
            Line line;
            line.begin = offset32(m_edits.size());
            const qsizetype length = std::to_chars(digits, digits + sizeof digits, n + 1).ptr - digits;
            for (qsizetype pad = length; pad < minDigits; ++pad)
                Codec::appendFromCp932(m_edits, "0");
            Codec::appendFromCp932(m_edits, QByteArrayView(digits, length));
            Codec::appendFromCp932(m_edits, "=");
            Codec::appendFromCp932(m_edits, values[std::size_t(n)]);
            m_edits.append(end);
            line.size = offset32(m_edits.size() - qsizetype(line.begin));
            line.edited = true;
            line.eolLength = std::uint8_t(end.size());
            line.kind = Line::Kind::Entry;
            fresh.push_back(line);
        }
    });
    offset32(m_edits.size());
    std::vector<Line> &body = ownBody(sec);
    body.insert(body.begin() + sec.contentEnd, fresh.begin(), fresh.end());
    sec.contentEnd += std::uint32_t(fresh.size());
    sec.keys.reset();
    m_changed = true;
}

void Document::deleteKey(QByteArrayView app, QByteArrayView key)
{
    const int s = findSection(foldName(app));
    if (s < 0)
        return;
    const qsizetype k = findKey(s, foldName(key));
    if (k < 0)
        return;
    Section &sec = m_sections[std::size_t(s)];
    std::vector<Line> &body = ownBody(sec);
    body.erase(body.begin() + k);
    sec.keys.reset(); // indices moved, and a later duplicate may now answer
    updateContentEnd(sec);
    m_eolKnown = false;
    m_changed = true;
}

void Document::deleteSection(QByteArrayView app)
{
    const int s = findSection(foldName(app));
    if (s < 0)
        return;
    // The blank lines that end the block stay, now under the block before.
    {
        Section &sec = m_sections[std::size_t(s)];
        const std::span<const Line> body = bodyOf(sec);
        if (sec.contentEnd < body.size()) {
            std::vector<Line> tail(body.begin() + sec.contentEnd, body.end());
            std::vector<Line> &prev = ownBody(m_sections[std::size_t(s) - 1]);
            prev.insert(prev.end(), tail.begin(), tail.end());
        }
    }
    m_sections.erase(m_sections.begin() + s);
    sectionsChanged(); // a later section of that name may now answer
    m_eolKnown = false;
    m_changed = true;
}

bool Document::sameBytes(std::span<const Line> a, std::span<const Line> b) const
{
    qsizetype sizeA = 0, sizeB = 0;
    for (const Line &l : a)
        sizeA += l.size;
    for (const Line &l : b)
        sizeB += l.size;
    if (sizeA != sizeB)
        return false;
    QByteArray bytesA, bytesB;
    bytesA.reserve(sizeA);
    bytesB.reserve(sizeB);
    for (const Line &l : a)
        bytesA += bytesOf(l);
    for (const Line &l : b)
        bytesB += bytesOf(l);
    return bytesA == bytesB;
}

void Document::replaceSection(QByteArrayView app, const std::vector<QByteArrayView> &lines)
{
    const int s = findSection(foldName(app));
    if (s < 0) {
        appendSection(app, lines);
        return;
    }
    Section &sec = m_sections[std::size_t(s)];
    // The old records stay readable: their bytes are never overwritten.
    const std::vector<Line> before(bodyOf(sec).begin(), bodyOf(sec).end());
    auto kept = std::make_unique<std::vector<Line>>();
    kept->reserve(before.size() + lines.size());
    qsizetype insertAt = -1;
    for (const Line &l : before) {
        if (l.kind == Line::Kind::Entry || l.kind == Line::Kind::Bare) {
            if (insertAt < 0)
                insertAt = qsizetype(kept->size());
        } else {
            kept->push_back(l);
        }
    }
    sec.own = std::move(kept);
    if (insertAt < 0) {
        updateContentEnd(sec);
        insertAt = qsizetype(sec.contentEnd);
    }
    m_eolKnown = false;
    if (!lines.empty()) {
        const Line &prev = insertAt > 0 ? (*sec.own)[std::size_t(insertAt - 1)] : headerOf(sec);
        if (prev.eolLength == 0)
            terminateLastLine();
        std::vector<Line> fresh;
        fresh.reserve(lines.size());
        for (QByteArrayView l : lines) {
            fresh.push_back(makeLine(l));
            if (fresh.back().kind == Line::Kind::Section)
                m_needsReparse = true;
        }
        sec.own->insert(sec.own->begin() + insertAt, fresh.begin(), fresh.end());
    }
    updateContentEnd(sec);
    sec.keys.reset();
    if (!sameBytes(before, *sec.own))
        m_changed = true;
    reparseIfNeeded();
}

} // namespace profile::detail
