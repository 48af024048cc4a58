#include "profile/IniFile.h"

#include "profile/Cp932.h"
#include "profile/PrivateProfile.h"

#include <QByteArray>
#include <QFile>

namespace profile {

namespace {

// Runs one text read with a buffer of ReadBufferSize bytes. When the result
// shows the buffer full (reserve bytes or fewer left unused), the read is
// made again with a buffer twice as large, until the result fits, so that no
// value or list ever comes back cut. Returns the bytes the operation counted.
template <typename Read>
QByteArray readText(std::uint32_t reserve, Read read)
{
    std::uint32_t size = IniFile::ReadBufferSize;
    for (;;) {
        QByteArray buffer(qsizetype(size), '\0');
        const std::uint32_t n = read(buffer.data(), size);
        // Past 1 GiB the buffer cannot double again: take what came.
        if (n + reserve < size || size > (1u << 30)) {
            buffer.truncate(qsizetype(qMin(n, size)));
            return buffer;
        }
        size *= 2;
    }
}

} // namespace

std::int32_t IniFile::GetInt(const QString &strKey) const
{
    const QByteArray section = cp932::encode(m_section);
    const QByteArray key = cp932::encode(strKey);
    const QByteArray file = QFile::encodeName(m_fileName);
    return static_cast<std::int32_t>(
        GetPrivateProfileIntA(section.constData(), key.constData(), m_defaultInt, file.constData()));
}

QString IniFile::GetString(const QString &strKey) const
{
    const QByteArray section = cp932::encode(m_section);
    const QByteArray key = cp932::encode(strKey);
    const QByteArray def = cp932::encode(m_defaultString);
    const QByteArray file = QFile::encodeName(m_fileName);
    // A full buffer shows as size - 1 bytes, or size - 2 when the cut stopped
    // before a double-byte character.
    const QByteArray value = readText(2, [&](char *buffer, std::uint32_t size) {
        return GetPrivateProfileStringA(section.constData(), key.constData(), def.constData(), buffer, size,
                                        file.constData());
    });
    return cp932::decode(value);
}

QString IniFile::GetSectionNames() const
{
    const QByteArray file = QFile::encodeName(m_fileName);
    // A list that does not fit returns size - 2.
    QByteArray names = readText(2, [&](char *buffer, std::uint32_t size) {
        return GetPrivateProfileSectionNamesA(buffer, size, file.constData());
    });
    // Without the NUL after the last name; nothing at all when there is none.
    names.chop(1);
    return cp932::decode(names);
}

QString IniFile::GetSectionString() const
{
    const QByteArray section = cp932::encode(m_section);
    const QByteArray file = QFile::encodeName(m_fileName);
    const QByteArray lines = readText(2, [&](char *buffer, std::uint32_t size) {
        return GetPrivateProfileSectionA(section.constData(), buffer, size, file.constData());
    });
    return cp932::decode(lines);
}

void IniFile::WriteString(const QString &strKey, const QString &strValue)
{
    const QByteArray section = cp932::encode(m_section);
    const QByteArray key = cp932::encode(strKey);
    const QByteArray value = cp932::encode(strValue);
    const QByteArray file = QFile::encodeName(m_fileName);
    WritePrivateProfileStringA(section.constData(), key.constData(), value.constData(), file.constData());
}

void IniFile::WriteSectionString(const QString &strText)
{
    const QByteArray section = cp932::encode(m_section);
    // The lines, each ended by NUL, and one more NUL ending the list; the
    // empty text is the empty list.
    QByteArray text = cp932::encode(strText);
    text.append('\0');
    const QByteArray file = QFile::encodeName(m_fileName);
    WritePrivateProfileSectionA(section.constData(), text.constData(), file.constData());
}

QString IniFile::LeftAnsiBytes(const QString &text, std::int32_t count)
{
    if (count < 0)
        count = 0;
    const QByteArray bytes = cp932::encode(text);
    // Step over whole characters so that a count inside a double-byte
    // character drops that character rather than leaving half of it.
    qsizetype cut = 0;
    while (cut < count && cut < bytes.size()) {
        const qsizetype step = cp932::isLeadByte(static_cast<unsigned char>(bytes[cut])) && cut + 1 < bytes.size() ? 2 : 1;
        if (cut + step > count)
            break;
        cut += step;
    }
    return cp932::decode(QByteArrayView(bytes).first(cut));
}

} // namespace profile
