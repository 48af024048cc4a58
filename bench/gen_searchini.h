#pragma once
// Synthetic Search.ini files for the benchmarks: engine sections, group
// sections and a Search-List, in code page 932 with CRLF line ends, with
// double-byte (and half-width katakana) names in some sections.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bench {

struct WorkloadShape {
    int engines = 0;
    int groups = 0;
    int membersPerGroup = 0;
    int entries = 0; // Search-List entries
};

// 60 engines, 8 groups of 5, 80 entries: about 10 KB.
inline constexpr WorkloadShape Typical{60, 8, 5, 80};
// 3000 engines, 300 groups of 10, 32767 entries: about 1 MB.
inline constexpr WorkloadShape Large{3000, 300, 10, 32767};

// Large with factor times its engines and groups. The search list stays at
// its limit of 32767 entries, so the sections grow factor times and the bytes
// less than that.
constexpr WorkloadShape largeTimes(int factor)
{
    return {Large.engines * factor, Large.groups * factor, Large.membersPerGroup, Large.entries};
}

// Large with 8 times its sections: 24000 engines, 2400 groups, about 3.5 MB.
inline constexpr WorkloadShape Large8 = largeTimes(8);

// The number of sections that a file of the shape holds, Search-List included.
constexpr int sectionCount(const WorkloadShape &shape)
{
    return 1 + shape.engines + shape.groups;
}

// What a generated file holds, in the order a load shows it.
struct Generated {
    QByteArray bytes;       // the file, code page 932, CRLF
    QStringList engines;    // engine section names, file order
    QStringList groups;     // group section names, file order
    QStringList searchList; // the Search-List entries, 01 .. ListCount
};

// The same shape always gives the same bytes. The first search-list entry
// names the last engine; the second names a group; the third an engine.
Generated generateSearchIni(const WorkloadShape &shape);

// A search list of three entries whose second is a comment of about `bytes`
// bytes in code page 932 (Japanese and ASCII words, one line), between two
// engines. The variant goes at the comment's start, so that files of
// different variants have different texts.
Generated generateHugeEntry(qsizetype bytes, int variant = 0);

} // namespace bench
