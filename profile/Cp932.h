#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>

// Conversion between Unicode text and code page 932 bytes, matching Windows'
// own tables (NEC and IBM extension rows, the user-defined area, half-width
// katakana, best-fit entries). Both directions cover the whole input,
// NUL characters and NUL bytes included.
namespace profile::cp932 {

// Decodes bytes. An unassigned lead/trail pair decodes to one U+30FB; a lead
// byte followed by a byte that cannot be a trail byte (or standing last)
// decodes to U+30FB alone, and the next byte is decoded on its own.
QString decode(QByteArrayView bytes);

// Encodes text. A character without a mapping (and any character outside the
// Basic Multilingual Plane, a surrogate pair giving one "?") becomes "?".
QByteArray encode(QStringView text);
// The same, appended to out.
void encodeAppend(QStringView text, QByteArray &out);

// The position in text of the first character that the code page cannot
// hold, one that encode() writes as "?": a character outside the Basic
// Multilingual Plane (at its first unit), a lone surrogate, or a character
// without a mapping. -1 when there is none. Best-fit characters (é written
// as "e") and the input-method forms written as their code page 932
// counterparts are held: they are what Windows itself writes. The control
// characters whose bits are set in refusedControls (bit n for the character
// n, below 32) count as such a character too.
qsizetype firstUnencodable(QStringView text, std::uint32_t refusedControls = 0);

// True for the bytes that start a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isLeadByte(unsigned char b) noexcept
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// True for the bytes that may follow a lead byte (0x40-0x7E, 0x80-0xFC).
constexpr bool isTrailByte(unsigned char b) noexcept
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

} // namespace profile::cp932
