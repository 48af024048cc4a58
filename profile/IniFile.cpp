#include "profile/IniFile.h"

#include "profile/Cp932.h"
#include "profile/PrivateProfile.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace profile {

namespace {

// Runs one text read with a buffer of ReadBufferSize bytes and decodes the
// bytes the operation counted, less drop. When the result shows the buffer
// full (reserve bytes or fewer left unused), the read is made again with a
// buffer twice as large, until the result fits, so that no value or list
// ever comes back cut. The first buffer lives on the stack and none is
// cleared: only the counted bytes are looked at, and a load makes tens of
// thousands of reads.
template <typename Read>
QString readText(std::uint32_t reserve, std::uint32_t drop, Read read)
{
    auto counted = [&](const char *buffer, std::uint32_t size, std::uint32_t n) {
        n = qMin(n, size);
        return cp932::decode(QByteArrayView(buffer, qsizetype(n > drop ? n - drop : 0)));
    };
    std::uint32_t size = IniFile::ReadBufferSize;
    {
        char buffer[IniFile::ReadBufferSize];
        const std::uint32_t n = read(buffer, size);
        if (n < size - reserve)
            return counted(buffer, size, n);
    }
    for (;;) {
        size *= 2;
        QByteArray buffer(qsizetype(size), Qt::Uninitialized);
        const std::uint32_t n = read(buffer.data(), size);
        // Past 1 GiB the buffer does not grow again: take what came.
        if (n < size - reserve || size > (1u << 30))
            return counted(buffer.constData(), size, n);
    }
}

// A text as the NUL-ended argument of one operation: code page 932 for names
// and values, the file system's encoding for the file name. A load makes
// tens of thousands of reads, so short ASCII texts, which both encodings
// leave as they are, are converted on the stack.
template <std::size_t Small, QByteArray (*Encode)(const QString &)>
class Arg {
public:
    explicit Arg(const QString &text)
    {
        const qsizetype n = text.size();
        if (n < qsizetype(Small)) {
            const ushort *u = text.utf16();
            qsizetype i = 0;
            while (i < n && u[i] < 0x80) {
                m_small[i] = char(u[i]);
                ++i;
            }
            if (i == n) {
                m_small[n] = '\0';
                m_text = m_small;
                return;
            }
        }
        m_big = Encode(text);
        m_text = m_big.constData();
    }
    Arg(const Arg &) = delete;
    Arg &operator=(const Arg &) = delete;
    const char *get() const { return m_text; }

private:
    char m_small[Small];
    QByteArray m_big;
    const char *m_text = nullptr;
};

QByteArray encodeCp932(const QString &text)
{
    return cp932::encode(text);
}

QByteArray encodeFileName(const QString &text)
{
    return QFile::encodeName(text);
}

using TextArg = Arg<64, encodeCp932>;
using FileArg = Arg<512, encodeFileName>;

} // namespace

std::int32_t IniFile::GetInt(const QString &strKey) const
{
    const TextArg section(m_section);
    const TextArg key(strKey);
    const FileArg file(m_fileName);
    return static_cast<std::int32_t>(GetPrivateProfileIntA(section.get(), key.get(), m_defaultInt, file.get()));
}

QString IniFile::GetString(const QString &strKey) const
{
    const TextArg section(m_section);
    const TextArg key(strKey);
    const TextArg def(m_defaultString);
    const FileArg file(m_fileName);
    // A full buffer shows as size - 1 bytes, or size - 2 when the cut stopped
    // before a double-byte character.
    return readText(2, 0, [&](char *buffer, std::uint32_t size) {
        return GetPrivateProfileStringA(section.get(), key.get(), def.get(), buffer, size, file.get());
    });
}

QString IniFile::GetSectionNames() const
{
    const QByteArray file = QFile::encodeName(m_fileName);
    // A list that does not fit returns size - 2. The result goes without the
    // NUL after the last name, and is empty, not one NUL, when there is none.
    return readText(2, 1, [&](char *buffer, std::uint32_t size) {
        return GetPrivateProfileSectionNamesA(buffer, size, file.constData());
    });
}

QString IniFile::GetSectionString() const
{
    const QByteArray section = cp932::encode(m_section);
    const QByteArray file = QFile::encodeName(m_fileName);
    // The lines keep the NUL after the last one.
    return readText(2, 0, [&](char *buffer, std::uint32_t size) {
        return GetPrivateProfileSectionA(section.constData(), buffer, size, file.constData());
    });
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

QList<std::int32_t> IniFile::GetIntOfSections(const QString &strKey) const
{
    const TextArg key(strKey);
    const FileArg file(m_fileName);
    const std::vector<std::uint32_t> values = GetPrivateProfileIntOfSections(key.get(), m_defaultInt, file.get());
    QList<std::int32_t> out;
    out.reserve(qsizetype(values.size()));
    for (const std::uint32_t v : values)
        out.append(static_cast<std::int32_t>(v));
    return out;
}

QStringList IniFile::GetNumberedStrings(std::int32_t count, int minDigits) const
{
    const TextArg section(m_section);
    const TextArg def(m_defaultString);
    const FileArg file(m_fileName);
    return GetPrivateProfileNumberedStrings(section.get(), count, minDigits, def.get(), file.get());
}

void IniFile::WriteNumberedStrings(const QStringList &values, int minDigits)
{
    const QByteArray section = cp932::encode(m_section);
    const QByteArray file = QFile::encodeName(m_fileName);
    // Each value ended by NUL; one that holds a NUL ends there, as its C
    // string would for WriteString.
    QByteArray packed;
    for (const QString &value : values) {
        const qsizetype at = packed.size();
        cp932::encodeAppend(value, packed);
        if (const void *nul = std::memchr(packed.constData() + at, 0, std::size_t(packed.size() - at)))
            packed.truncate(static_cast<const char *>(nul) - packed.constData());
        packed.append('\0');
    }
    WritePrivateProfileNumberedStringsA(section.constData(), packed.constData(), std::int32_t(values.size()), minDigits,
                                        file.constData());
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
        const qsizetype step = cp932::isLeadByte(static_cast<unsigned char>(bytes[cut])) && cut + 1 < bytes.size() ? 2
                                                                                                                   : 1;
        if (cut + step > count)
            break;
        cut += step;
    }
    return cp932::decode(QByteArrayView(bytes).first(cut));
}

} // namespace profile
