#include "profile/Cp932.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

// The generated data, in Cp932Tables.cpp (tools/gen_cp932.py writes it).
namespace profile::cp932::tables {
extern const std::uint16_t singleByte[256];
extern const std::uint16_t doubleByte[11340];
extern const std::uint16_t encodePairs[];
extern const std::size_t encodePairCount;
} // namespace profile::cp932::tables

namespace profile::cp932 {

namespace {

constexpr char16_t kUnassigned = u'\u30FB';
constexpr int kTrailCount = 0xFC - 0x40 + 1;

// Row of a lead byte in tables::doubleByte: 81-9F first, then E0-FC.
constexpr int leadRow(unsigned char lead) noexcept
{
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

// The bytes of every BMP code point, 00XX for a single byte and LLTT for a
// pair; "?" where there is no mapping. Spread out from the sorted pair list
// once, on first use, so that encoding is one load per character.
const std::uint16_t *encodeTable()
{
    static const std::unique_ptr<std::uint16_t[]> table = [] {
        auto t = std::make_unique<std::uint16_t[]>(0x10000);
        for (std::size_t i = 0; i < 0x10000; ++i)
            t[i] = '?';
        for (std::size_t i = 0; i < tables::encodePairCount; ++i)
            t[tables::encodePairs[2 * i]] = tables::encodePairs[2 * i + 1];
        return t;
    }();
    return table.get();
}

} // namespace

QString decode(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    // Never more characters than bytes: size the result once and shrink it.
    QString out(bytes.size(), Qt::Uninitialized);
    auto *o = reinterpret_cast<char16_t *>(out.data());
    auto *const begin = o;
    while (p != end) {
        const unsigned char b = *p++;
        if (b < 0x80) {
            *o++ = b;
        } else if (!isLeadByte(b)) {
            *o++ = tables::singleByte[b];
        } else if (p != end && isTrailByte(*p)) {
            *o++ = tables::doubleByte[leadRow(b) * kTrailCount + (*p - 0x40)];
            ++p;
        } else {
            // A stray lead byte: the byte after it (CR, LF, NUL...) stays
            // a character of its own.
            *o++ = kUnassigned;
        }
    }
    out.truncate(o - begin);
    return out;
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    encodeAppend(text, out);
    return out;
}

void encodeAppend(QStringView text, QByteArray &out)
{
    const std::uint16_t *table = encodeTable();
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    const qsizetype at = out.size();
    // Room for two bytes a character; grown geometrically, so that a caller
    // appending many texts does not copy its bytes again at each one.
    const qsizetype need = at + text.size() * 2;
    if (need > out.capacity())
        out.reserve(std::max(need, out.capacity() * 2));
    out.resize(need);
    char *o = out.data() + at;
    char *const begin = out.data();
    while (p != end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p)) {
            // A character outside the BMP has no bytes in this code page.
            ++p;
            *o++ = '?';
            continue;
        }
        const std::uint16_t v = table[c];
        if (v > 0xFF)
            *o++ = static_cast<char>(v >> 8);
        *o++ = static_cast<char>(v & 0xFF);
    }
    out.truncate(o - begin);
}

qsizetype firstUnencodable(QStringView text, std::uint32_t refusedControls)
{
    const std::uint16_t *table = encodeTable();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Surrogates have no mapping of their own, so pairs land here too.
        if (c >= 0x80 ? table[c] == '?' : c < 0x20 && (refusedControls >> c & 1u))
            return i;
    }
    return -1;
}

} // namespace profile::cp932
