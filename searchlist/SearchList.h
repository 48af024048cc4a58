#pragma once

#include "profile/IniFile.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The layout of Search.ini as far as the editor reads and writes it.
namespace searchlist {

inline const QString SearchListSection = QStringLiteral("Search-List");

// The most entries a list can hold: list positions are 16-bit signed.
constexpr std::int32_t MaxEntries = 32767;

// The key of position n (from 1) of a numbered list: n in decimal with at
// least two digits ("01" .. "09", "10", .., "100").
QString numberedKey(std::int32_t n);

enum class EntryKind { Group, Engine, Comment };

// The kind of a search-list entry, decided on the section the text names:
// Group > 0 makes a group, else a non-empty FrontURL an engine, else (also
// when no section bears the name) a comment. Sets ini's Section to text;
// reads FrontURL only when the Group test fails.
EntryKind entryKind(profile::IniFile &ini, const QString &text);

// What loading a file gives: the three lists in file order.
struct Loaded {
    QStringList searchList;
    QStringList engines;
    QStringList groups;
    bool searchListCut = false; // ListCount above MaxEntries: the rest was left out
};

// Reads the file named path through ini (setting its FileName and Section)
// into the three lists. A missing or unreadable file gives three empty lists;
// the caller checks readability first when it must tell the user.
Loaded load(profile::IniFile &ini, const QString &path);

// The outcome of a save.
struct SaveResult {
    bool ok = false;
    QString reason; // the system's reason when !ok
};

// Replaces the Search-List section of the file named path by ListCount and
// one numbered key per entry, in order, as one atomic rewrite of the file.
// On failure the file is left exactly as it was.
SaveResult save(profile::IniFile &ini, const QString &path, const QStringList &entries);

} // namespace searchlist
