#pragma once

#include "profile/IniFile.h"
#include "profile/PrivateProfile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The layout of Search.ini as far as the editor reads and writes it. Every
// section and key name the editor uses, and every rule on them, is here.
namespace searchlist {

inline const QString SearchListSection = QStringLiteral("Search-List");

// Keys of the search list and of group sections.
inline const QString KeyListCount = QStringLiteral("ListCount");
// Greater than 0 marks a group section.
inline const QString KeyGroup = QStringLiteral("Group");
// Keys of engine sections: the search address is FrontURL, the search text
// (encoded when Encode is above 0), BackURL.
inline const QString KeyFrontUrl = QStringLiteral("FrontURL");
inline const QString KeyEncode = QStringLiteral("Encode");
inline const QString KeyBackUrl = QStringLiteral("BackURL");

// Whether a section name names the search list: the host finds sections
// without regard to letter case, as the profile operations do.
bool isSearchList(const QString &section);

// The most entries a list can hold: list positions are 16-bit signed.
constexpr std::int32_t MaxEntries = 32767;

// The key of position n (from 1) of a numbered list: n in decimal with at
// least NumberedKeyDigits digits ("01" .. "09", "10", .., "100").
constexpr int NumberedKeyDigits = 2;
QString numberedKey(std::int32_t n);

// A numbered list (the search list, a group's members) as read from one
// section: ListCount, then the keys of positions 1 to ListCount.
struct NumberedList {
    QStringList values; // the non-empty values, in position order
    bool cut = false;   // ListCount above MaxEntries: the keys beyond were not read
};

// Reads the numbered list of ini's current Section. No more than MaxEntries
// keys are read, so that a damaged count cannot hang the caller; a count of
// 0 or less (or none) is the empty list. Changes nothing in ini.
NumberedList readNumberedList(const profile::IniFile &ini);

enum class EntryKind { Group, Engine, Comment };

// The kind of a search-list entry, decided on the section the text names:
// Group > 0 makes a group, else a non-empty FrontURL an engine, else (also
// when no section bears the name) a comment. Sets ini's Section to text;
// reads FrontURL only when the Group test fails.
EntryKind entryKind(profile::IniFile &ini, const QString &text);

// The information line of an engine: its FrontURL, "検索文字列",
// "(エンコード)" when Encode is above 0, then its BackURL, read in that
// order. Sets ini's Section to engine.
QString engineLine(profile::IniFile &ini, const QString &engine);

// The information line of a group: the non-empty members, in order, joined
// by ", "; empty when there are none. Sets ini's Section to group; the file
// is looked at once for all the members.
QString groupLine(profile::IniFile &ini, const QString &group);

// While it lives, the reads of ini's file look at the file once, when it is
// made, instead of at every call: for one user action and the clicks it
// raises. A change by another program shows from the next one on. Pins
// nothing while ini names no file. Nests.
class PinnedFile {
public:
    explicit PinnedFile(const profile::IniFile &ini);
    PinnedFile(const PinnedFile &) = delete;
    PinnedFile &operator=(const PinnedFile &) = delete;

private:
    std::optional<profile::ReadScope> m_scope;
};

// What loading a file gives: the three lists in file order, each of at most
// MaxEntries entries.
struct Loaded {
    // Missing loads as three empty lists; Unreadable loads nothing (the
    // lists are empty and ini is left as it was) and carries the reason.
    profile::FileStatus status;
    // The copy of the file's old bytes that an interrupted save left (see
    // profile::recoveryCopyOf); empty when there is none.
    QString recoveryCopy;
    QStringList searchList;
    QStringList engines;
    QStringList groups;
    bool searchListCut = false; // ListCount above MaxEntries: the keys beyond were not read
    bool enginesCut = false;    // more engine sections than MaxEntries: the rest are not listed
    bool groupsCut = false;     // the same for group sections
};

// Reads the file named path through ini (setting its FileName and Section)
// into the three lists, looking at the file once for the whole load. The
// search list is the numbered list of the first section that isSearchList;
// every other section is a group when its Group is above 0, else an engine.
// A file that exists but cannot be read is left alone: ini keeps its
// FileName, so that later clicks still read the file loaded before.
Loaded load(profile::IniFile &ini, const QString &path);

// The position of the first character of an entry that a save could not
// write as it is, or -1: one that code page 932 cannot hold (it would reach
// the file as "?", also in a UTF-16LE file, which the host too reaches
// through code page 932), or a NUL, CR or LF (a NUL would end the value
// there, a line break would start a line of its own).
qsizetype firstUnwritable(QStringView entry);

// The outcome of a save.
struct SaveResult {
    bool ok = false;
    QString reason; // the system's reason when the file could not be written
    // When an entry holds a character that the file cannot take as it is:
    // the entry's position in the list and the character's in the entry.
    // Nothing was written then.
    qsizetype entry = -1;
    qsizetype at = -1;
};

// Replaces the search list section (the first that isSearchList, else a new
// Search-List section at the end) of the file named path by ListCount and
// one numbered key per entry, in order, as one atomic rewrite of the file.
// Refuses, writing nothing, when an entry holds a character that
// firstUnwritable finds. On failure the file is left exactly as it was.
SaveResult save(profile::IniFile &ini, const QString &path, const QStringList &entries);

} // namespace searchlist
