#include "profile/ProfileDocument.h"

#include "profile/Cp932.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace profile::detail {

namespace {

// Space, TAB, VT, FF and Ctrl-Z. None of them can be a trail byte, so a line
// of code page 932 bytes can be trimmed byte by byte.
constexpr bool isBlank(char16_t c) noexcept
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x1A;
}

// Classifies a line's text of n units, each width bytes wide.
template <typename Units>
void classifyUnits(Line &line, Units u, qsizetype n, qsizetype width)
{
    // What follows a NUL is kept in raw but is invisible to lookups.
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
    auto set = [&](Line::Kind kind, qsizetype nb, qsizetype ne, qsizetype vb, qsizetype ve) {
        line.kind = kind;
        line.nameBegin = std::int32_t(nb * width);
        line.nameEnd = std::int32_t(ne * width);
        line.valueBegin = std::int32_t(vb * width);
        line.valueEnd = std::int32_t(ve * width);
    };
    if (b == e) {
        set(Line::Kind::Blank, 0, 0, 0, 0);
        return;
    }
    const char16_t first = u.at(b);
    if (first == u';') {
        set(Line::Kind::Comment, b, e, 0, 0);
        return;
    }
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
            set(Line::Kind::Section, nb, ne, 0, 0);
            return;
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
            set(Line::Kind::Entry, b, ke, vb, e);
            return;
        }
    }
    set(Line::Kind::Bare, b, e, 0, 0);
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

struct Cp932Codec {
    // No mark: a file is code page 932 unless a mark says otherwise.
    static QByteArrayView mark() { return {}; }
    static constexpr qsizetype width = 1;

    // In code page 932 no trail byte is CR or LF: lines split on raw bytes.
    static LineEnd lineEnd(const char *p, qsizetype pos, qsizetype size)
    {
        qsizetype end = pos;
        while (end < size && p[end] != '\r' && p[end] != '\n')
            ++end;
        qsizetype eol = 0;
        if (end < size)
            eol = (p[end] == '\r' && end + 1 < size && p[end + 1] == '\n') ? 2 : 1;
        return {end, eol};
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
    static QByteArray fromCp932(QByteArrayView v) { return v.toByteArray(); }
    // Makes the text of an unterminated last line whole before a line ending
    // goes behind it.
    static void completeUnit(QByteArray &) { }
};

struct Utf16LeCodec {
    static QByteArrayView mark() { return QByteArrayView("\xFF\xFE", 2); }
    static constexpr qsizetype width = 2;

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
    static QByteArray fromCp932(QByteArrayView v)
    {
        const QString s = Cp932Codec::decode(v);
        QByteArray out(s.size() * 2, Qt::Uninitialized);
        qToLittleEndian<char16_t>(s.utf16(), s.size(), out.data());
        return out;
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

QByteArrayView trimmedBytes(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && isBlank(static_cast<unsigned char>(v[b])))
        ++b;
    while (e > b && isBlank(static_cast<unsigned char>(v[e - 1])))
        --e;
    return v.sliced(b, e - b);
}

QByteArray concatBody(const Section &sec)
{
    QByteArray out;
    for (const Line &l : sec.body)
        out += l.raw;
    return out;
}

} // namespace

namespace {

template <typename Codec>
void classifyWith(Line &line)
{
    const auto *p = reinterpret_cast<const unsigned char *>(line.raw.constData());
    // A last odd byte is not text.
    const qsizetype n = (line.raw.size() - line.eolLength) / Codec::width;
    classifyUnits(line, typename Codec::Units{p}, n, Codec::width);
}

} // namespace

void Document::classify(Line &line, Encoding enc)
{
    withCodec(enc, [&](auto codec) { classifyWith<decltype(codec)>(line); });
}

Document Document::parse(QByteArray bytes)
{
    Document d;
    d.m_data = std::move(bytes);
    d.m_original = d.m_data;
    const char *p = d.m_data.constData();
    const qsizetype size = d.m_data.size();
    d.m_encoding = detectEncoding(d.m_data);
    d.m_sections.emplace_back();
    Section *cur = &d.m_sections.back();
    withCodec(d.m_encoding, [&](auto codec) {
        using Codec = decltype(codec);
        // The mark is not part of line 1.
        d.m_prefix = d.m_data.first(Codec::mark().size());
        qsizetype pos = d.m_prefix.size();
        while (pos < size) {
            const LineEnd end = Codec::lineEnd(p, pos, size);
            Line line;
            line.raw = QByteArray::fromRawData(p + pos, end.textEnd - pos + end.eolLength);
            line.eolLength = std::uint8_t(end.eolLength);
            classifyWith<Codec>(line);
            pos = end.textEnd + end.eolLength;
            if (line.kind == Line::Kind::Section) {
                d.m_sections.emplace_back();
                cur = &d.m_sections.back();
                cur->hasHeader = true;
                cur->header = std::move(line);
            } else {
                const bool blank = line.kind == Line::Kind::Blank;
                cur->body.push_back(std::move(line));
                if (!blank)
                    cur->contentEnd = cur->body.size();
            }
        }
    });
    return d;
}

QByteArray Document::serialize() const
{
    qsizetype total = m_prefix.size();
    for (const Section &s : m_sections) {
        total += s.header.raw.size();
        for (const Line &l : s.body)
            total += l.raw.size();
    }
    QByteArray out;
    out.reserve(total);
    out += m_prefix;
    for (const Section &s : m_sections) {
        if (s.hasHeader)
            out += s.header.raw;
        for (const Line &l : s.body)
            out += l.raw;
    }
    return out;
}

QString Document::foldName(QByteArrayView cp932Name)
{
    return foldedCp932(trimmedBytes(cp932Name));
}

Document::LookupName::LookupName(QByteArrayView cp932Name)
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

QString Document::nameOf(const Line &line) const
{
    const QByteArrayView v = QByteArrayView(line.raw).sliced(line.nameBegin, line.nameEnd - line.nameBegin);
    return withCodec(m_encoding, [&](auto codec) { return codec.decode(v); });
}

QString Document::foldedNameOf(const Line &line) const
{
    const QByteArrayView v = QByteArrayView(line.raw).sliced(line.nameBegin, line.nameEnd - line.nameBegin);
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

namespace {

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

} // namespace

std::uint64_t Document::hashOf(QStringView folded)
{
    NameHasher h;
    for (const QChar c : folded)
        h.add(c.unicode());
    return h.done();
}

std::uint64_t Document::foldedHashOf(const Line &line) const
{
    const QByteArrayView v = QByteArrayView(line.raw).sliced(line.nameBegin, line.nameEnd - line.nameBegin);
    return withCodec(m_encoding, [&](auto codec) {
        using Codec = decltype(codec);
        const typename Codec::Units u{reinterpret_cast<const unsigned char *>(v.data())};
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

bool Document::nameIs(const Line &line, QStringView folded) const
{
    const QByteArrayView v = QByteArrayView(line.raw).sliced(line.nameBegin, line.nameEnd - line.nameBegin);
    return withCodec(m_encoding, [&](auto codec) {
        using Codec = decltype(codec);
        const typename Codec::Units u{reinterpret_cast<const unsigned char *>(v.data())};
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

void Document::buildSectionIndex()
{
    m_sectionIndex.clear();
    m_sectionIndex.reserve(m_sections.size());
    for (std::size_t i = 1; i < m_sections.size(); ++i) {
        const Line &header = m_sections[i].header;
        m_sectionIndex.insertFirst(foldedHashOf(header), std::uint32_t(i), [&](std::uint32_t other) {
            return nameIs(m_sections[other].header, foldedNameOf(header));
        });
    }
    m_sectionIndexBuilt = true;
}

void Document::buildKeyIndex(Section &sec)
{
    sec.keys.clear();
    sec.keys.reserve(sec.body.size());
    for (std::size_t i = 0; i < sec.body.size(); ++i) {
        const Line &line = sec.body[i];
        if (line.kind != Line::Kind::Entry)
            continue;
        sec.keys.insertFirst(foldedHashOf(line), std::uint32_t(i),
                             [&](std::uint32_t other) { return nameIs(sec.body[other], foldedNameOf(line)); });
    }
    sec.keysBuilt = true;
}

int Document::findSection(const QString &folded)
{
    if (!m_sectionIndexBuilt)
        buildSectionIndex();
    return int(
        m_sectionIndex.find(hashOf(folded), [&](std::uint32_t i) { return nameIs(m_sections[i].header, folded); }));
}

qsizetype Document::findKey(int s, const QString &folded)
{
    Section &sec = m_sections[s];
    if (!sec.keysBuilt)
        buildKeyIndex(sec);
    return qsizetype(sec.keys.find(hashOf(folded), [&](std::uint32_t i) { return nameIs(sec.body[i], folded); }));
}

QByteArray Document::outText(const Line &line, qsizetype begin, qsizetype end) const
{
    const QByteArrayView v = QByteArrayView(line.raw).sliced(begin, end - begin);
    return withCodec(m_encoding, [&](auto codec) { return codec.toCp932(v); });
}

QByteArray Document::valueOf(const Line &line) const
{
    return withCodec(m_encoding, [&](auto codec) {
        using Codec = decltype(codec);
        qsizetype b = line.valueBegin, e = line.valueEnd;
        // Quotes are ASCII, and in code page 932 never a trail byte.
        if (e - b >= 2 * Codec::width) {
            const typename Codec::Units u{reinterpret_cast<const unsigned char *>(line.raw.constData())};
            const char16_t first = u.at(b / Codec::width), last = u.at(e / Codec::width - 1);
            if ((first == u'"' || first == u'\'') && last == first) {
                b += Codec::width;
                e -= Codec::width;
            }
        }
        const QByteArrayView v = QByteArrayView(line.raw).sliced(b, e - b);
        // The file's own bytes where they are the answer already: a load
        // reads tens of thousands of values.
        if (Codec::isCp932AsIs(v))
            return QByteArray::fromRawData(v.data(), v.size());
        return Codec::toCp932(v);
    });
}

QByteArray Document::encodeText(QByteArrayView cp932Text) const
{
    return withCodec(m_encoding, [&](auto codec) { return codec.fromCp932(cp932Text); });
}

QByteArray Document::eol()
{
    if (!m_eolKnown) {
        m_eol.clear();
        auto look = [this](const Line &l) {
            if (l.eolLength > 0 && m_eol.isEmpty())
                m_eol = l.raw.right(l.eolLength);
            return !m_eol.isEmpty();
        };
        for (const Section &s : m_sections) {
            if (s.hasHeader && look(s.header))
                break;
            bool found = false;
            for (const Line &l : s.body) {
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

Line Document::makeLine(QByteArray content)
{
    Line line;
    const QByteArray end = eol();
    line.raw = std::move(content);
    line.raw += end;
    line.eolLength = std::uint8_t(end.size());
    classify(line, m_encoding);
    return line;
}

Line *Document::lastLine()
{
    for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it) {
        if (!it->body.empty())
            return &it->body.back();
        if (it->hasHeader)
            return &it->header;
    }
    return nullptr;
}

void Document::terminateLastLine()
{
    Line *last = lastLine();
    if (last && last->eolLength == 0) {
        const QByteArray end = eol();
        withCodec(m_encoding, [&](auto codec) { codec.completeUnit(last->raw); });
        last->raw += end;
        last->eolLength = std::uint8_t(end.size());
        m_changed = true;
    }
}

void Document::updateContentEnd(Section &sec)
{
    std::size_t n = sec.body.size();
    while (n > 0 && sec.body[n - 1].kind == Line::Kind::Blank)
        --n;
    sec.contentEnd = n;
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
    Section sec;
    sec.hasHeader = true;
    const QByteArrayView name = trimmedBytes(app);
    sec.header = makeLine(encodeText("[") + encodeText(name) + encodeText("]"));
    // A name ending in a stray lead byte swallows the bracket: the line is
    // then not a header, and the parsed form must follow the file.
    if (sec.header.kind != Line::Kind::Section || foldedNameOf(sec.header) != foldName(name))
        m_needsReparse = true;
    for (QByteArrayView l : lines) {
        sec.body.push_back(makeLine(encodeText(l)));
        if (sec.body.back().kind == Line::Kind::Section)
            m_needsReparse = true;
    }
    updateContentEnd(sec);
    m_sections.push_back(std::move(sec));
    if (m_sectionIndexBuilt) {
        const Line &header = m_sections.back().header;
        m_sectionIndex.insertFirst(
            foldedHashOf(header), std::uint32_t(m_sections.size() - 1),
            [&](std::uint32_t other) { return nameIs(m_sections[other].header, foldedNameOf(header)); });
    }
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
    Section &sec = m_sections[s];
    const QString foldedKey = foldName(keyName);
    const qsizetype k = findKey(s, foldedKey);
    if (k >= 0) {
        Line &line = sec.body[k];
        QByteArray raw = line.raw.first(line.valueBegin) + encodeText(value) + line.raw.sliced(line.valueEnd);
        if (raw != line.raw) {
            line.raw = std::move(raw);
            classify(line, m_encoding);
            m_changed = true;
        }
        return;
    }
    Line &before = sec.contentEnd > 0 ? sec.body[sec.contentEnd - 1] : sec.header;
    if (before.eolLength == 0)
        terminateLastLine(); // that line is the file's last
    Line line = makeLine(encodeText(lineText));
    if (line.kind != Line::Kind::Entry || foldedNameOf(line) != foldedKey)
        m_needsReparse = true; // e.g. a key holding '=' or starting with ';'
    const std::size_t at = sec.contentEnd;
    sec.body.insert(sec.body.begin() + qsizetype(at), std::move(line));
    ++sec.contentEnd;
    if (sec.keysBuilt && !m_needsReparse)
        sec.keys.insertFirst(hashOf(foldedKey), std::uint32_t(at), [](std::uint32_t) { return false; });
    m_changed = true;
    reparseIfNeeded();
}

void Document::deleteKey(QByteArrayView app, QByteArrayView key)
{
    const int s = findSection(foldName(app));
    if (s < 0)
        return;
    const qsizetype k = findKey(s, foldName(key));
    if (k < 0)
        return;
    Section &sec = m_sections[s];
    sec.body.erase(sec.body.begin() + k);
    sec.keysBuilt = false; // indices moved, and a later duplicate may now answer
    updateContentEnd(sec);
    m_eolKnown = false;
    m_changed = true;
}

void Document::deleteSection(QByteArrayView app)
{
    const int s = findSection(foldName(app));
    if (s < 0)
        return;
    Section &sec = m_sections[s];
    // The blank lines that end the block stay, now under the block before.
    std::vector<Line> &prev = m_sections[s - 1].body;
    for (std::size_t i = sec.contentEnd; i < sec.body.size(); ++i)
        prev.push_back(std::move(sec.body[i]));
    m_sections.erase(m_sections.begin() + s);
    m_sectionIndexBuilt = false; // a later section of that name may now answer
    m_eolKnown = false;
    m_changed = true;
}

void Document::replaceSection(QByteArrayView app, const std::vector<QByteArrayView> &lines)
{
    const int s = findSection(foldName(app));
    if (s < 0) {
        appendSection(app, lines);
        return;
    }
    Section &sec = m_sections[s];
    const QByteArray before = concatBody(sec);
    std::vector<Line> kept;
    kept.reserve(sec.body.size());
    qsizetype insertAt = -1;
    for (Line &l : sec.body) {
        if (l.kind == Line::Kind::Entry || l.kind == Line::Kind::Bare) {
            if (insertAt < 0)
                insertAt = qsizetype(kept.size());
        } else {
            kept.push_back(std::move(l));
        }
    }
    sec.body = std::move(kept);
    if (insertAt < 0) {
        updateContentEnd(sec);
        insertAt = qsizetype(sec.contentEnd);
    }
    m_eolKnown = false;
    if (!lines.empty()) {
        Line &prev = insertAt > 0 ? sec.body[insertAt - 1] : sec.header;
        if (prev.eolLength == 0)
            terminateLastLine();
        std::vector<Line> fresh;
        fresh.reserve(lines.size());
        for (QByteArrayView l : lines) {
            fresh.push_back(makeLine(encodeText(l)));
            if (fresh.back().kind == Line::Kind::Section)
                m_needsReparse = true;
        }
        sec.body.insert(sec.body.begin() + insertAt, std::make_move_iterator(fresh.begin()),
                        std::make_move_iterator(fresh.end()));
    }
    updateContentEnd(sec);
    sec.keysBuilt = false;
    if (concatBody(sec) != before)
        m_changed = true;
    reparseIfNeeded();
}

} // namespace profile::detail
