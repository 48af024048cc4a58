#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

// The parsed form of one profile file: its lines, grouped by section, each
// keeping its exact bytes. Lookups work on the decoded, trimmed names; edits
// replace only the bytes they must, so that serialize() gives back every
// untouched byte as it was read. Internal to the profile-file operations.
namespace profile::detail {

struct Line {
    enum class Kind : std::uint8_t { Blank, Comment, Section, Entry, Bare };
    // As read, terminator included. Lines of an unchanged file point into the
    // document's buffer and own no memory of their own.
    QByteArray raw;
    Kind kind = Kind::Blank;
    std::uint8_t eolLength = 0; // bytes of raw that are the terminator
    // In raw, in bytes: the section or key name (the whole trimmed text for a
    // Bare entry), and the trimmed value of an Entry.
    std::int32_t nameBegin = 0, nameEnd = 0;
    std::int32_t valueBegin = 0, valueEnd = 0;
};

struct Section {
    bool hasHeader = false; // false only for the lines before the first header
    Line header;
    std::vector<Line> body;
    // Index in body just after the last non-blank line: where a new key goes.
    std::size_t contentEnd = 0;
    // Folded key -> index in body of the first entry with that key.
    QHash<QString, std::size_t> keys;
    bool keysBuilt = false;
};

class Document {
public:
    enum class Encoding { Cp932, Utf16Le };

    // Parses bytes as read from a file (or nothing, for a missing file).
    static Document parse(QByteArray bytes);

    // The whole file as it would now be written.
    QByteArray serialize() const;

    Encoding encoding() const { return m_encoding; }
    qsizetype byteSize() const { return m_data.size(); }
    bool changed() const { return m_changed; }
    // The file's bytes when it was read (or last written through us): a
    // batch whose edits cancel out writes nothing.
    const QByteArray &original() const { return m_original; }
    void markWritten(const QByteArray &bytes)
    {
        m_original = bytes;
        m_changed = false;
    }

    // Names from the caller, code page 932 bytes: trimmed, decoded, folded.
    static QString foldName(QByteArrayView cp932Name);

    // The first section of that folded name, or -1.
    int findSection(const QString &folded);
    // The first entry with a key in section s, or -1.
    qsizetype findKey(int s, const QString &folded);

    const std::vector<Section> &sections() const { return m_sections; }

    // The decoded name of a header or entry line.
    QString nameOf(const Line &line) const;
    // Text of raw[begin, end) of a line as code page 932 bytes.
    QByteArray outText(const Line &line, qsizetype begin, qsizetype end) const;

    // Edits. Each returns after changing the parsed form; changed() tells
    // whether any byte of the file changed since it was read or last written.
    void setValue(QByteArrayView app, QByteArrayView key, QByteArrayView value);
    void deleteKey(QByteArrayView app, QByteArrayView key);
    void deleteSection(QByteArrayView app);
    void replaceSection(QByteArrayView app, const std::vector<QByteArrayView> &lines);

private:
    static void classify(Line &line, Encoding enc);
    QByteArray encodeText(QByteArrayView cp932) const;
    QByteArray eol();
    Line makeLine(QByteArray content);
    Line *lastLine();
    void terminateLastLine();
    void appendSection(QByteArrayView app, const std::vector<QByteArrayView> &lines);
    void buildSectionIndex();
    void buildKeyIndex(Section &sec);
    static void updateContentEnd(Section &sec);
    void reparseIfNeeded();

    QByteArray m_data;   // the bytes the unchanged lines point into
    QByteArray m_original;
    QByteArray m_prefix; // the byte order mark of a UTF-16LE file
    Encoding m_encoding = Encoding::Cp932;
    std::vector<Section> m_sections; // [0] holds the lines before any header
    QHash<QString, int> m_sectionIndex;
    bool m_sectionIndexBuilt = false;
    QByteArray m_eol;
    bool m_eolKnown = false;
    bool m_changed = false;
    bool m_needsReparse = false;
};

} // namespace profile::detail
