#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class tst_IniFile;

namespace profile {

// The one accessor through which the editor reads and writes a profile file.
// It holds a file name and a current section; each read or write is exactly
// one call of one profile-file operation, with the texts converted to and
// from code page 932. It caches nothing and reports no failure.
class IniFile {
public:
    std::int32_t DefaultInt() const { return m_defaultInt; }
    void setDefaultInt(std::int32_t nNewValue) { m_defaultInt = nNewValue; }
    QString DefaultString() const { return m_defaultString; }
    void setDefaultString(const QString &strNewValue) { m_defaultString = strNewValue; }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString &strNewValue) { m_fileName = strNewValue; }
    QString Section() const { return m_section; }
    void setSection(const QString &strNewValue) { m_section = strNewValue; }

    // The key's value in Section of FileName as a signed integer; DefaultInt
    // when the file, the section or the key is missing.
    std::int32_t GetInt(const QString &strKey) const;
    // The key's value in Section of FileName; DefaultString when the file,
    // the section or the key is missing. Never cut, however long.
    QString GetString(const QString &strKey) const;
    // All section names of FileName in file order, NUL between each two and
    // none after the last; empty when there is none or the file is unreadable.
    QString GetSectionNames() const;
    // The lines of Section, each followed by NUL; empty when the section is
    // missing or holds no lines.
    QString GetSectionString() const;
    // Sets the key of Section in FileName to the value.
    void WriteString(const QString &strKey, const QString &strValue);
    // Replaces all keys of Section in FileName by the NUL-ended lines of strText.
    void WriteSectionString(const QString &strText);

    // For every section of FileName, in file order: GetInt(strKey) with
    // Section set to its name. Where GetSectionNames is not empty, its names
    // are these sections', one for one.
    QList<std::int32_t> GetIntOfSections(const QString &strKey) const;

    // A numbered list of Section: position n's key is n in decimal with at
    // least minDigits digits. Both give exactly what one GetString or
    // WriteString per position would, looking at the file once.

    // The values of positions 1 to count, each as GetString of its key.
    QStringList GetNumberedStrings(std::int32_t count, int minDigits) const;
    // Writes values[i] under the key of position i + 1, in order, as
    // WriteString for each would inside a profile::WriteBatch on FileName
    // (outside one, all of them reach the file or none does).
    void WriteNumberedStrings(const QStringList &values, int minDigits);

    // The size of the first buffer of a text read.
    static constexpr std::uint32_t ReadBufferSize = 10240;

private:
    friend class ::tst_IniFile;

    // The text that the first count bytes of text's code page 932 form make.
    // A negative count is 0; a count inside a double-byte character drops it.
    static QString LeftAnsiBytes(const QString &text, std::int32_t count);

    std::int32_t m_defaultInt = 0;
    QString m_defaultString;
    QString m_fileName;
    QString m_section;
};

} // namespace profile
