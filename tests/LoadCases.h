/*
 * Builds a QTest data table that pairs the raw bytes of an ini file with the lists a load should
 * give. The columns are declared before any row, and each row streams five values in column order
 * and of exactly the declared types. It has to run inside a test's data function, and the test
 * then fetches the columns by name.
 */
#pragma once
// The table of files and the lists that loading them gives, shared by the
// suite that loads through the searchlist library and the one that loads
// through the window.

#include "TestFiles.h"

#include <QByteArray>
#include <QStringList>
#include <QtTest>

namespace testutil {

// Columns: file, searchList, engines, groups, cut.
inline void addLoadCases()
{
    // clang-format off
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("searchList");
    QTest::addColumn<QStringList>("engines");
    QTest::addColumn<QStringList>("groups");
    // Covers the search list alone; the engine and group limits have no column here.
    QTest::addColumn<bool>("cut"); // the search list was cut at MaxEntries

    // Members of the group section stay out of the search list, and the entry matching no section
    // is kept.
    QTest::newRow("example file")
        << QByteArray("[Search-List]\r\nListCount=4\r\n01=Web\r\n02=Web and pictures\r\n03=---- news ----\r\n"
                      "04=Pictures\r\n\r\n[Web]\r\nFrontURL=http://w/?q=\r\nEncode=1\r\nBackURL=&x=1\r\n\r\n"
                      "[Pictures]\r\nFrontURL=http://p/?q=\r\nBackURL=\r\n\r\n"
                      "[Web and pictures]\r\nGroup=1\r\nListCount=2\r\n01=Web\r\n02=Pictures\r\n")
        << QStringList{"Web", "Web and pictures", "---- news ----", "Pictures"}
        << QStringList{"Web", "Pictures"} << QStringList{"Web and pictures"} << false;
    // The encoded "ー" ends in byte 0x5B, the same as "[", so text has to be read by character.
    QTest::newRow("double-byte names")
        << (sj("[検索]\r\nFrontURL=http://k/\r\n[Search-List]\r\nListCount=2\r\n01=検索\r\n02=ニュース\r\n"
               "[全部]\r\nGroup=2\r\n"))
        << QStringList{"検索", "ニュース"} << QStringList{"検索"} << QStringList{"全部"} << false;
    // Position 2 has no key, yet reading goes on to 3, so "c" moves up to index 1.
    QTest::newRow("gap in keys")
        << QByteArray("[Search-List]\nListCount=3\n01=a\n03=c\n")
        << QStringList{"a", "c"} << QStringList{} << QStringList{} << false;
    QTest::newRow("empty value skipped")
        << QByteArray("[Search-List]\nListCount=3\n01=a\n02=\n03=c\n")
        << QStringList{"a", "c"} << QStringList{} << QStringList{} << false;
    // Leftover keys do not count as a cut: 2 is within MaxEntries.
    QTest::newRow("more keys than count")
        << QByteArray("[Search-List]\nListCount=2\n01=a\n02=b\n03=c\n04=d\n05=e\n")
        << QStringList{"a", "b"} << QStringList{} << QStringList{} << false;
    // The number in the key decides the order, not the line it stands on.
    QTest::newRow("keys in any order")
        << QByteArray("[Search-List]\n02=b\nListCount=2\n01=a\n")
        << QStringList{"a", "b"} << QStringList{} << QStringList{} << false;
    // A missing, zero, negative or non-numeric count hides keys 01 and 02. The trimmed count goes
    // into the row name to tell the four apart.
    for (const char *count : {"", "ListCount=0\n", "ListCount=-5\n", "ListCount=abc\n"}) {
        QTest::addRow("count '%s'", QByteArray(count).trimmed().constData())
            << (QByteArray("[Search-List]\n") + count + "01=a\n02=b\n")
            << QStringList{} << QStringList{} << QStringList{} << false;
    }
    QTest::newRow("no search list")
        << QByteArray("[A]\nFrontURL=x\n[B]\nGroup=1\n")
        << QStringList{} << QStringList{"A"} << QStringList{"B"} << false;
    QTest::newRow("only search list")
        << QByteArray("[Search-List]\nListCount=1\n01=a\n")
        << QStringList{"a"} << QStringList{} << QStringList{} << false;
    // The host finds its search list as it finds any section: the first one
    // of that name in any letter case. Every header of that name leads there.
    QTest::newRow("search list in another letter case")
        << QByteArray("[search-list]\nGroup=1\nListCount=1\n01=a\n[E]\n[SEARCH-list]\n")
        << QStringList{"a"} << QStringList{"E"} << QStringList{} << false;
    // The later variant is neither merged into the list nor shown as a group, despite its Group=1.
    QTest::newRow("case variant after the search list")
        << QByteArray("[Search-List]\nListCount=1\n01=a\n[SEARCH-LIST]\nGroup=1\nListCount=1\n01=b\n")
        << QStringList{"a"} << QStringList{} << QStringList{} << false;
    // The section's name is tested before its Group, so the search list never lands among the
    // groups.
    QTest::newRow("search list with Group")
        << QByteArray("[Search-List]\nGroup=1\nListCount=1\n01=a\n")
        << QStringList{"a"} << QStringList{} << QStringList{} << false;
    // Group above 0 wins even over a FrontURL. Zero, negative, empty or absent makes an engine,
    // and no FrontURL is needed for that, unlike in entryKind.
    QTest::newRow("group rules")
        << QByteArray("[G1]\nGroup=1\nFrontURL=x\n[E0]\nGroup=0\n[Eneg]\nGroup=-3\n[Enone]\n[G7]\nGroup=7\n[Eempty]\nGroup=\n")
        << QStringList{} << QStringList{"E0", "Eneg", "Enone", "Eempty"} << QStringList{"G1", "G7"} << false;
    QTest::newRow("entry naming no section")
        << QByteArray("[Search-List]\nListCount=1\n01=nowhere\n")
        << QStringList{"nowhere"} << QStringList{} << QStringList{} << false;
    QTest::newRow("second search list header read once")
        << QByteArray("[Search-List]\nListCount=1\n01=a\n[X]\n[Search-List]\nListCount=1\n01=b\n")
        << QStringList{"a"} << QStringList{"X"} << QStringList{} << false;
    // The limit itself is allowed: key 32767 is read, while 32768 lies beyond the count.
    QTest::newRow("count 32767 is not cut")
        << QByteArray("[Search-List]\nListCount=32767\n01=a\n32767=z\n32768=beyond\n")
        << QStringList{"a", "z"} << QStringList{} << QStringList{} << false;
    // One above the limit gives the same entries, and the flag alone tells the difference.
    QTest::newRow("count 32768 is cut")
        << QByteArray("[Search-List]\nListCount=32768\n01=a\n32767=z\n32768=beyond\n")
        << QStringList{"a", "z"} << QStringList{} << QStringList{} << true;
    // A single nameless section makes the same empty list of names as no
    // section; beside another one it is an empty name.
    QTest::newRow("lone nameless section")
        << QByteArray("[]\nFrontURL=x\n") << QStringList{} << QStringList{} << QStringList{} << false;
    // Expects one empty string rather than an empty list; without a Group the nameless section
    // counts as an engine.
    QTest::newRow("nameless section beside another")
        << QByteArray("[]\nFrontURL=x\n[Search-List]\nListCount=1\n01=a\n")
        << QStringList{"a"} << QStringList{QString()} << QStringList{} << false;
    // A key ahead of any header creates no section.
    QTest::newRow("no sections")
        << QByteArray("; nothing\nk=v\n")
        << QStringList{} << QStringList{} << QStringList{} << false;
    QTest::newRow("empty file")
        << QByteArray() << QStringList{} << QStringList{} << QStringList{} << false;
    // clang-format on
}

} // namespace testutil
