/*
 * Checks the CP932 conversion in both directions, by hand-picked rows and then exhaustively. The
 * data-driven tests pin the edge cases: broken pairs, NUL, private-use characters, best fit and
 * surrogates. The exhaustive test loads two tables from disk into hashes and compares every single
 * byte, every lead and trail combination and every listed code point with them. The last test
 * sends a megabyte through decode and encode and expects the same bytes back. The tests share no
 * state and can run in any order.
 */
#include "profile/Cp932.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QtTest>

using profile::cp932::decode;
using profile::cp932::encode;

namespace {

// The tables the conversion was generated from (tools/gen_cp932.py).
QString tableDir()
{
    // The macro has to expand to a plain string literal, because it is joined to "/cp932" at
    // compile time.
    return QStringLiteral(QUILLMERE_TEST_DATA "/cp932");
}

// Rows of a two-column hex table, "# ..." lines skipped.
QList<std::pair<QByteArray, QByteArray>> readTsv(const QString &path)
{
    QList<std::pair<QByteArray, QByteArray>> rows;
    QFile f(path);
    // An unreadable file gives an empty list, the same as a file without rows, so callers must
    // check for emptiness or their loops would pass without testing anything.
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        // Rows without exactly two fields are dropped silently. Both columns become raw bytes, so
        // "81E0" turns into the two bytes 81 E0.
        if (fields.size() == 2)
            rows.append({QByteArray::fromHex(fields[0]), QByteArray::fromHex(fields[1])});
    }
    return rows;
}

// Reads a big-endian value: 22 52 gives U+2252. The argument must hold at least two bytes. The
// uchar casts keep bytes from 80 up from being sign-extended where char is signed.
char16_t codePoint(const QByteArray &twoBytes)
{
    return char16_t((uchar(twoBytes[0]) << 8) | uchar(twoBytes[1]));
}

} // namespace

class tst_Cp932 : public QObject {
    Q_OBJECT

private slots:
    void decodeBytes_data();
    void decodeBytes();
    void encodeText_data();
    void encodeText();
    void everyPairAgainstTables();
    void largeText();
};

void tst_Cp932::decodeBytes_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii, 5C and 7E as themselves") << QByteArray("a\\b~") << QStringLiteral("a\\b~");
    QTest::newRow("control bytes") << QByteArray("\x01\x1F\x7F", 3) << QString::fromUtf16(u"\x0001\x001F\x007F");
    QTest::newRow("half-width katakana") << QByteArray("\xA1\xB1\xDF") << QString::fromUtf16(u"\xFF61\xFF71\xFF9F");
    QTest::newRow("80 A0 FD FE FF")
        << QByteArray("\x80\xA0\xFD\xFE\xFF") << QString::fromUtf16(u"\x0080\xF8F0\xF8F1\xF8F2\xF8F3");
    QTest::newRow("kanji") << QByteArray("\x8C\x9F\x8D\xF5") << QStringLiteral("検索");
    QTest::newRow("trail 5C in a pair") << QByteArray("\x95\x5C") << QStringLiteral("表");
    QTest::newRow("NEC row 13") << QByteArray("\x87\x40\x87\x90") << QString::fromUtf16(u"\x2460\x2252");
    QTest::newRow("NEC selected IBM rows") << QByteArray("\xED\x40") << QString::fromUtf16(u"\x7E8A");
    QTest::newRow("IBM rows") << QByteArray("\xFA\x40\xFA\x55\xFC\x4B") << QString::fromUtf16(u"\x2170\xFFE4\x9ED1");
    // Each lead byte of this area covers 188 characters, so F9 FC is 9 * 188 + 187 = 1879 (hex
    // 757) places after U+E000.
    QTest::newRow("user-defined area first and last")
        << QByteArray("\xF0\x40\xF9\xFC") << QString::fromUtf16(u"\xE000\xE757");
    // Trails 40 to 7E make 63 characters and 7F is left out, so trail 80 is number 63 counted from
    // zero: U+E000 + 3F.
    QTest::newRow("user-defined area after the gap") << QByteArray("\xF0\x80") << QString::fromUtf16(u"\xE03F");
    // Both bytes are consumed for one U+30FB and the x survives. In the next rows the second byte
    // cannot be a trail, so only the lead is replaced and the byte after it is decoded on its own.
    QTest::newRow("unassigned pair is one character") << QByteArray("\x85\x40x") << QString::fromUtf16(u"\x30FBx");
    QTest::newRow("trail 7F is not a trail") << QByteArray("\x81\x7F") << QString::fromUtf16(u"\x30FB\x007F");
    // The CR must not be swallowed as a trail, or a damaged value would lose its line end.
    QTest::newRow("lead before CR LF") << QByteArray("\x81\r\nA") << QString::fromUtf16(u"\x30FB\r\nA");
    QTest::newRow("lead then a pair") << QByteArray("\x81 \x81\x81") << QString::fromUtf16(u"\x30FB \xFF1D");
    QTest::newRow("lead at end") << QByteArray("a\x81") << QString::fromUtf16(u"a\x30FB");
    // The explicit lengths here and in the next row are needed because the constructors would
    // otherwise stop at the first NUL.
    QTest::newRow("lead before NUL") << QByteArray("\x81\0b", 3) << QString::fromUtf16(u"\x30FB\0b", 3);
    QTest::newRow("NUL inside") << QByteArray("a\0\0b", 4) << QString::fromUtf16(u"a\0\0b", 4);
    // clang-format on
}

void tst_Cp932::decodeBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decode(bytes), text);
}

void tst_Cp932::encodeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Counted in UTF-16 units.
    QTest::addColumn<int>("unheld"); // the first character the code page cannot hold, or -1

    QTest::newRow("empty") << QString() << QByteArray() << -1;
    QTest::newRow("ascii") << QStringLiteral("a\\b~") << QByteArray("a\\b~") << -1;
    QTest::newRow("NUL inside") << QString::fromUtf16(u"a\0b", 3) << QByteArray("a\0b", 3) << -1;
    QTest::newRow("kanji and kana") << QStringLiteral("検索ｶ") << QByteArray("\x8C\x9F\x8D\xF5\xB6") << -1;
    QTest::newRow("private use back to 80 A0 FD-FF")
        << QString::fromUtf16(u"\x0080\xF8F0\xF8F1\xF8F3") << QByteArray("\x80\xA0\xFD\xFF") << -1;
    QTest::newRow("user-defined area") << QString::fromUtf16(u"\xE000\xE757") << QByteArray("\xF0\x40\xF9\xFC") << -1;
    // Best fit loses the accent but still counts as held, hence -1; only characters replaced by
    // "?" are reported.
    QTest::newRow("best fit e acute") << QStringLiteral("é") << QByteArray("e") << -1;
    QTest::newRow("best fit yen") << QStringLiteral("¥") << QByteArray("\\") << -1;
    QTest::newRow("nearly equal writes 81E0") << QStringLiteral("≒") << QByteArray("\x81\xE0") << -1;
    QTest::newRow("IBM row written as IBM") << QStringLiteral("ⅰ") << QByteArray("\xFA\x40") << -1;
    QTest::newRow("wave dash") << QStringLiteral("〜") << QByteArray("\x81\x60") << -1;
    QTest::newRow("double vertical line") << QStringLiteral("‖") << QByteArray("\x81\x61") << -1;
    QTest::newRow("minus sign") << QStringLiteral("−") << QByteArray("\x81\x7C") << -1;
    QTest::newRow("em dash") << QStringLiteral("—") << QByteArray("\x81\x5C") << -1;
    QTest::newRow("fullwidth forms stay")
        << QStringLiteral("～∥－―") << QByteArray("\x81\x60\x81\x61\x81\x7C\x81\x5C") << -1;
    // A real question mark gives the same byte as a replacement, so the output alone cannot tell
    // them apart; the index can.
    QTest::newRow("question mark is held") << QStringLiteral("a?b") << QByteArray("a?b") << -1;
    QTest::newRow("unmappable") << QStringLiteral("a€b") << QByteArray("a?b") << 1;
    // The surrogate pair is replaced as a whole, while in the next row each unpaired half gets a
    // "?" of its own.
    QTest::newRow("non-BMP is one ?") << QStringLiteral("a😀b") << QByteArray("a?b") << 1;
    QTest::newRow("lone surrogates") << QString::fromUtf16(u"\xD800x\xDC00") << QByteArray("?x?") << 0;
    QTest::newRow("high surrogate last") << QString::fromUtf16(u"x\xD83D") << QByteArray("x?") << 1;
}

void tst_Cp932::encodeText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(int, unheld);
    QCOMPARE(encode(text), bytes);
    QCOMPARE(profile::cp932::firstUnencodable(text), qsizetype(unheld));
}

// Every byte and pair against the shared tables: decode gives the listed
// code point (U+30FB where unlisted), and encoding that code point gives the
// bytes encode.tsv lists for it ("?" where unlisted).
void tst_Cp932::everyPairAgainstTables()
{
    const auto decodeRows = readTsv(tableDir() + QStringLiteral("/decode.tsv"));
    const auto encodeRows = readTsv(tableDir() + QStringLiteral("/encode.tsv"));
    QVERIFY2(!decodeRows.isEmpty(), qPrintable(tableDir() + "/decode.tsv is missing or empty"));
    QVERIFY2(!encodeRows.isEmpty(), qPrintable(tableDir() + "/encode.tsv is missing or empty"));

    QHash<QByteArray, char16_t> decodes;
    for (const auto &[bytes, cp] : decodeRows)
        decodes.insert(bytes, codePoint(cp));
    QHash<char16_t, QByteArray> encodes;
    for (const auto &[cp, bytes] : encodeRows)
        encodes.insert(codePoint(cp), bytes);
    // A check of the loaded table itself: U+2252 is also what 87 90 decodes to, yet it is written
    // as 81 E0. Decoding and encoding therefore need not restore the original pair, which is why
    // the loops below look up the expected bytes.
    QCOMPARE(encodes.value(u'\x2252'), QByteArray("\x81\xE0"));

    int pairs = 0;
    for (int b = 0; b < 256; ++b) {
        if (profile::cp932::isLeadByte(uchar(b)))
            continue;
        const QByteArray single(1, char(b));
        // Single bytes have no U+30FB fallback. Without this check a missing row would be read as
        // U+0000 by value().
        QVERIFY2(decodes.contains(single), qPrintable(single.toHex()));
        QCOMPARE(decode(single), QString(QChar(decodes.value(single))));
        QCOMPARE(encode(decode(single)), encodes.value(decodes.value(single), "?"));
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!profile::cp932::isLeadByte(uchar(lead)))
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!profile::cp932::isTrailByte(uchar(trail)))
                continue;
            const QByteArray pair = QByteArray(1, char(lead)) + char(trail);
            const char16_t expected = decodes.value(pair, u'\x30FB');
            const QString text = decode(pair);
            // The message is built only on a mismatch, and QFAIL leaves the test at the first one.
            if (text != QString(QChar(expected)))
                QFAIL(qPrintable(QStringLiteral("decode %1").arg(QString::fromLatin1(pair.toHex()))));
            if (encode(text) != encodes.value(expected, "?"))
                QFAIL(qPrintable(QStringLiteral("encode U+%1").arg(int(expected), 4, 16, QChar(u'0'))));
            ++pairs;
        }
    }
    // 60 leads (81 to 9F and E0 to FC) times 188 trails (40 to 7E and 80 to FC) make 11280 pairs.
    // The count fails if either predicate rejects too much, which would otherwise just skip pairs.
    QCOMPARE(pairs, 60 * 188);
    // Every other BMP code point that encode.tsv lists (best fit) encodes as listed.
    for (auto it = encodes.cbegin(); it != encodes.cend(); ++it) {
        // A lone surrogate is no character and encodes as "?", whatever the table lists for it.
        if (QChar::isSurrogate(it.key()))
            continue;
        if (encode(QStringView(&it.key(), 1)) != it.value())
            QFAIL(qPrintable(QStringLiteral("encode U+%1").arg(int(it.key()), 4, 16, QChar(u'0'))));
    }
}

// 1 MB of mixed text goes through both ways whole. The bound only catches a
// hang; how fast the conversion is, the benchmark says.
void tst_Cp932::largeText()
{
    QByteArray bytes;
    // Mixes ASCII, two-byte kanji and half-width katakana, all of which encode back to the same
    // bytes. The spaces after F5 and C5 also end the hex escapes; an "e" directly after C5 would
    // be read as another hex digit.
    const QByteArray line("01=\x8C\x9F\x8D\xF5 search \xB6\xC5 engine\r\n");
    // Only whole lines are added, so the text never ends in half a pair.
    while (bytes.size() < 1024 * 1024)
        bytes += line;
    QElapsedTimer timer;
    timer.start();
    const QString text = decode(bytes);
    QCOMPARE(encode(text), bytes);
    QVERIFY2(timer.elapsed() < 60000, "the conversion hangs");
}

// The conversion needs no window system, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_Cp932)
#include "tst_cp932.moc"
