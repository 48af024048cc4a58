#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The parsed form of one profile file: its lines, grouped by section, each
// keeping its exact bytes. Lookups work on the decoded, trimmed names; edits
// replace only the bytes they must, so that serialize() gives back every
// untouched byte as it was read. Internal to the profile-file operations.
namespace profile::detail {

// One line of the file, or a run of blank lines, in twelve bytes: where its
// bytes are and what kind of line it is. A file may hold tens of millions of
// lines (50 MB of line breaks are 50 million), so nothing else is kept: the
// positions of a name and a value are found again in the bytes when a lookup
// needs them.
struct Line {
    enum class Kind : std::uint8_t { Blank, Comment, Section, Entry, Bare };
    std::uint32_t begin = 0; // the first byte, in the file's bytes or (edited) the edit bytes
    std::uint32_t size = 0;  // bytes, terminators included
    Kind kind = Kind::Blank;
    bool edited = false;
    // The terminator's bytes: of the line, or of a run's first line. Only
    // the file's unterminated last line has none; it is never in a run.
    std::uint8_t eolLength = 0;
};

// Where a header's or an entry's name and an entry's value stand in its
// line, in bytes from the line's start: the trimmed texts (for a Bare entry
// the name is its whole trimmed text).
struct LineParts {
    Line::Kind kind = Line::Kind::Blank;
    qsizetype nameBegin = 0, nameEnd = 0;
    qsizetype valueBegin = 0, valueEnd = 0;
};

// Folded name -> the first line or section of that name. Holds a hash and a
// position per name, no string: a file can hold tens of thousands of keys,
// and each name is compared in full (by the caller's `same`) only when its
// hash matches.
class NameIndex {
public:
    void clear();
    void reserve(std::size_t names);
    // Adds value under hash unless a value with an equal name is there;
    // returns the value that stands for the name now.
    template <typename Same>
    std::uint32_t insertFirst(std::uint64_t hash, std::uint32_t value, Same same);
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
std::uint32_t NameIndex::insertFirst(std::uint64_t hash, std::uint32_t value, Same same)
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
            return value;
        }
        if (slot.check == check && same(slot.value))
            return slot.value;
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

// One section: its header (none for the lines before the first header) and
// the lines up to the next header. The lines of a file as read stay in the
// document's one array; a section gets an array of its own only when an
// edit adds or removes one of its lines.
struct Section {
    std::uint32_t begin = 0; // the header's index in the document's lines, or the first line's
    std::uint32_t end = 0;   // one past the last line, while the section has no lines of its own
    bool hasHeader = false;
    // The first section of this one's name (this one itself, or one before
    // it), while the document's section index stands.
    std::uint32_t firstOfName = 0;
    // Where the name stands in the header line, while that index stands.
    std::uint32_t nameBegin = 0, nameEnd = 0;
    // Index in the body just after the last non-blank line: where a new key goes.
    std::uint32_t contentEnd = 0;
    std::unique_ptr<std::vector<Line>> own;
    // Folded key -> index in the body of the first entry with that key; made
    // at the second lookup in a section too long to search line by line. The
    // first is a search line by line: a section read once (the search list's
    // ListCount) does not pay for an index of all its keys.
    std::unique_ptr<NameIndex> keys;
    bool searched = false;
};

class Document {
public:
    enum class Encoding { Cp932, Utf16Le };

    // Parses bytes as read from a file (or nothing, for a missing file).
    static Document parse(QByteArray bytes);

    // The whole file as it would now be written.
    QByteArray serialize() const;

    Encoding encoding() const { return m_encoding; }
    // The memory the document holds, about: its bytes and its line records.
    qsizetype byteSize() const;
    bool changed() const { return m_changed; }
    // The file's bytes when it was read (or last written through us): a
    // batch whose edits cancel out writes nothing.
    const QByteArray &original() const { return m_original; }
    // The document now stands for bytes, which are what serialize() gave:
    // its lines point into them again and the edit bytes go.
    void markWritten(const QByteArray &bytes);

    // Names from the caller, code page 932 bytes: trimmed, decoded, folded.
    static QString foldName(QByteArrayView cp932Name);

    // Reads. Names come as code page 932 bytes and are matched trimmed and
    // without regard to case; the first section of a name answers, and in
    // it the first entry with a key. Texts go out as code page 932 bytes.

    // Every header's name in file order, each followed by NUL. Kept until a
    // section is added or removed.
    const QByteArray &sectionNames();
    // The keys of the entries with '=' of section app, each followed by NUL.
    QByteArray keyNames(QByteArrayView app);
    // The entries of section app, as key=value (quotes kept) or the bare
    // text, each followed by NUL.
    QByteArray sectionText(QByteArrayView app);
    // The value of a key as the string read gives it: trimmed, one pair of
    // matching outer quotes removed; none when the section or key is
    // missing. May point into the document: copy it before it changes.
    std::optional<QByteArray> value(QByteArrayView app, QByteArrayView key);
    // For positions 1 to count of a numbered list in section app (position
    // n's key is n in decimal with at least minDigits digits), what value()
    // gives for that key, decoded from code page 932; missing where it gives
    // none. One walk over the section, however long the list.
    QStringList numberedValues(QByteArrayView app, std::int32_t count, int minDigits, const QString &missing);
    // For every header in file order, what value() gives for key in the
    // section its listed name (as sectionNames() gives it) names: the first
    // section of that name.
    std::vector<std::optional<QByteArray>> valueInEverySection(QByteArrayView key);

    // Edits. Each returns after changing the parsed form; changed() tells
    // whether any byte of the file changed since it was read or last
    // written. Keys, values and lines are code page 932 bytes.
    void setValue(QByteArrayView app, QByteArrayView key, QByteArrayView value);
    void deleteKey(QByteArrayView app, QByteArrayView key);
    void deleteSection(QByteArrayView app);
    void replaceSection(QByteArrayView app, const std::vector<QByteArrayView> &lines);
    // Sets the numbered keys of positions 1 to values.size() of section app
    // to the values, exactly as setValue() for each position in order would.
    void setNumberedValues(QByteArrayView app, const std::vector<QByteArrayView> &values, int minDigits);

private:
    template <typename Codec>
    static void parseAs(Document &d);

    QByteArrayView bytesOf(const Line &line) const;
    LineParts partsOf(const Line &line) const;
    QByteArray outText(const Line &line, qsizetype begin, qsizetype end) const;
    QString foldedNameOf(const Line &line, const LineParts &parts) const;
    std::uint64_t foldedHashOf(const Line &line) const;
    bool nameIs(const Line &line, const LineParts &parts, QStringView folded) const;
    QByteArray valueOf(const Line &line, const LineParts &parts) const;

    Line &headerOf(const Section &sec) { return m_lines[sec.begin]; }
    std::span<Line> bodyOf(const Section &sec);
    std::span<const Line> bodyOf(const Section &sec) const;
    std::vector<Line> &ownBody(Section &sec);

    // The first section of that folded name, or -1.
    int findSection(const QString &folded);
    // The first entry with a key in section s, or -1; its parts in found.
    qsizetype findKey(int s, const QString &folded, LineParts *found = nullptr);
    // Notes where the section's name stands in its header.
    void noteName(Section &sec) const;
    void buildSectionIndex();
    void buildKeyIndex(Section &sec);
    // The position of a numbered key in [1, count] that an entry's name is,
    // or 0.
    std::int32_t numberedPosition(const Line &line, const LineParts &parts, std::int32_t count, int minDigits) const;

    static LineParts classify(QByteArrayView text, Encoding enc);
    QByteArray encodeText(QByteArrayView cp932) const;
    QByteArray eol();
    // A new line of content and the file's line ending, in the edit bytes.
    Line makeLine(QByteArrayView content);
    // A line of exactly these bytes (terminator included), in the edit bytes.
    Line storeLine(QByteArrayView bytes, qsizetype eolLength);
    Line *lastLine();
    void terminateLastLine();
    void appendSection(QByteArrayView app, const std::vector<QByteArrayView> &lines);
    void updateContentEnd(Section &sec);
    bool sameBytes(std::span<const Line> a, std::span<const Line> b) const;
    void sectionsChanged();
    void reparseIfNeeded();

    QByteArray m_data;  // the file's bytes, which the lines as read point into
    QByteArray m_edits; // the bytes of lines that edits made
    QByteArray m_original;
    QByteArray m_prefix; // the byte order mark of a UTF-16LE file
    Encoding m_encoding = Encoding::Cp932;
    std::vector<Line> m_lines;       // every line as read, in file order
    std::vector<Section> m_sections; // [0] holds the lines before any header
    NameIndex m_sectionIndex;        // folded name -> index in m_sections
    bool m_sectionIndexBuilt = false;
    QByteArray m_sectionNames;
    bool m_sectionNamesBuilt = false;
    QByteArray m_eol;
    bool m_eolKnown = false;
    bool m_changed = false;
    bool m_needsReparse = false;
};

} // namespace profile::detail
