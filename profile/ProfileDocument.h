#pragma once

#include <QByteArray>
#include <QByteArrayView>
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

// Folded name -> the first line or section of that name. Holds a hash and a
// position per name, no string: a file can hold tens of thousands of keys,
// and each name is compared in full (by the caller's `same`) only when its
// hash matches.
class NameIndex {
public:
    void clear();
    void reserve(std::size_t names);
    // Adds value under hash unless a value with an equal name is there.
    template <typename Same>
    void insertFirst(std::uint64_t hash, std::uint32_t value, Same same);
    // The value whose name is equal, or -1.
    template <typename Same>
    qint64 find(std::uint64_t hash, Same same) const;

private:
    static constexpr std::uint32_t Empty = 0xFFFFFFFFu;
    // A slot is one memory access: the hash's low half, which also picks the
    // slot, beside the value.
    struct Slot {
        std::uint32_t check = 0;
        std::uint32_t value = Empty;
    };
    static std::uint32_t checkOf(std::uint64_t hash) { return std::uint32_t(hash); }
    void grow();
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

template <typename Same>
void NameIndex::insertFirst(std::uint64_t hash, std::uint32_t value, Same same)
{
    if ((m_used + 1) * 2 > m_slots.size())
        grow();
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t check = checkOf(hash);
    for (std::size_t i = check & mask;; i = (i + 1) & mask) {
        Slot &slot = m_slots[i];
        if (slot.value == Empty) {
            slot = Slot{check, value};
            ++m_used;
            return;
        }
        if (slot.check == check && same(slot.value))
            return;
    }
}

template <typename Same>
qint64 NameIndex::find(std::uint64_t hash, Same same) const
{
    if (m_slots.empty())
        return -1;
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t check = checkOf(hash);
    for (std::size_t i = check & mask;; i = (i + 1) & mask) {
        const Slot &slot = m_slots[i];
        if (slot.value == Empty)
            return -1;
        if (slot.check == check && same(slot.value))
            return slot.value;
    }
}

struct Section {
    bool hasHeader = false; // false only for the lines before the first header
    Line header;
    std::vector<Line> body;
    // Index in body just after the last non-blank line: where a new key goes.
    std::size_t contentEnd = 0;
    // Folded key -> index in body of the first entry with that key.
    NameIndex keys;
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
    // The same, for one lookup: a short ASCII name is folded into the
    // object itself. Lives no longer than the name it was made from.
    class LookupName {
    public:
        explicit LookupName(QByteArrayView cp932Name);
        LookupName(const LookupName &) = delete;
        LookupName &operator=(const LookupName &) = delete;
        const QString &folded() const { return m_name; }

    private:
        char16_t m_buffer[64];
        QString m_name;
    };

    // The first section of that folded name, or -1.
    int findSection(const QString &folded);
    // The first entry with a key in section s, or -1.
    qsizetype findKey(int s, const QString &folded);

    const std::vector<Section> &sections() const { return m_sections; }

    // The decoded name of a header or entry line, and that name folded.
    QString nameOf(const Line &line) const;
    QString foldedNameOf(const Line &line) const;
    // The hash of a folded name, and whether a line's name folds to one.
    static std::uint64_t hashOf(QStringView folded);
    std::uint64_t foldedHashOf(const Line &line) const;
    bool nameIs(const Line &line, QStringView folded) const;
    // Text of raw[begin, end) of a line as code page 932 bytes.
    QByteArray outText(const Line &line, qsizetype begin, qsizetype end) const;
    // The value of an Entry line as the string read gives it: trimmed, one
    // pair of matching outer quotes removed, as code page 932 bytes. May
    // point into the line: copy it before the document changes.
    QByteArray valueOf(const Line &line) const;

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

    QByteArray m_data; // the bytes the unchanged lines point into
    QByteArray m_original;
    QByteArray m_prefix; // the byte order mark of a UTF-16LE file
    Encoding m_encoding = Encoding::Cp932;
    std::vector<Section> m_sections; // [0] holds the lines before any header
    NameIndex m_sectionIndex;        // folded name -> index in m_sections
    bool m_sectionIndexBuilt = false;
    QByteArray m_eol;
    bool m_eolKnown = false;
    bool m_changed = false;
    bool m_needsReparse = false;
};

} // namespace profile::detail
