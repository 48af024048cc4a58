/*
 * Builds the text of a synthetic Search.ini as a QString and encodes it to code page 932 in one
 * step at the end. Names come from an index alone, with no random source, so equal arguments give
 * equal bytes. Both generators first fill the lists of the result and then write the sections from
 * those same lists, which keeps the expected lists and the bytes in step.
 */
#include "bench/gen_searchini.h"

#include "profile/Cp932.h"
#include "searchlist/SearchList.h"

namespace bench {

namespace {

QString engineName(int i)
{
    // Four digits is a minimum, not a limit: 7 gives 0007, while 12345 keeps all its digits, so
    // names stay distinct for large shapes.
    const QString n = QString::number(i).rightJustified(4, QLatin1Char('0'));
    switch (i % 5) {
    case 0:
        return QStringLiteral("ウェブ検索") + n;
    case 1:
        return QStringLiteral("Engine") + n;
    // 表 and ソ end in the byte 0x5C in code page 932.
    case 2:
        return QStringLiteral("表示ソフト辞書") + n;
    case 3:
        return QStringLiteral("ｶﾀｶﾅ検索") + n; // half-width: one byte each
    default:
        return QStringLiteral("Shop search ") + n;
    }
}

QString groupName(int g)
{
    const QString n = QString::number(g).rightJustified(3, QLatin1Char('0'));
    return g % 2 == 0 ? QStringLiteral("グループ") + n : QStringLiteral("Group set ") + n;
}

QString commentText(int k)
{
    return QStringLiteral("---- 区切り %1 ----").arg(k, 5, 10, QLatin1Char('0'));
}

void line(QString &out, const QString &text)
{
    out += text;
    out += QLatin1String("\r\n");
}

} // namespace

Generated generateSearchIni(const WorkloadShape &shape)
{
    Generated g;
    for (int i = 0; i < shape.engines; ++i)
        g.engines << engineName(i);
    for (int i = 0; i < shape.groups; ++i)
        g.groups << groupName(i);

    // Three or more entries need at least one group and two engines, because the first three are
    // taken by fixed position. The test for 25 must precede the one for 10: entry 50 fits both and
    // becomes a comment, while 30 picks group 3 of 8. With 60 engines, entry 5 picks engine 65 %
    // 60 = 5.
    for (int k = 0; k < shape.entries; ++k) {
        if (k == 0)
            g.searchList << g.engines.last();
        else if (k == 1)
            g.searchList << g.groups.first();
        else if (k == 2)
            g.searchList << g.engines.at(1);
        else if (k % 25 == 0)
            g.searchList << commentText(k);
        else if (k % 10 == 0)
            g.searchList << g.groups.at((k / 10) % shape.groups);
        else
            g.searchList << g.engines.at((k * 13) % shape.engines);
    }

    QString text;
    line(text, QStringLiteral("[%1]").arg(searchlist::SearchListSection));
    line(text, QStringLiteral("ListCount=%1").arg(shape.entries));
    for (int k = 0; k < shape.entries; ++k)
        line(text, searchlist::numberedKey(k + 1) + QLatin1Char('=') + g.searchList.at(k));
    line(text, QString());

    for (int i = 0; i < shape.engines; ++i) {
        line(text, QLatin1Char('[') + g.engines.at(i) + QLatin1Char(']'));
        line(text, QStringLiteral("FrontURL=https://s%1.example.jp/search?cat=web&q=").arg(i));
        line(text, QStringLiteral("Encode=%1").arg(i % 3 == 0 ? 0 : 1));
        line(text, QStringLiteral("BackURL=&hl=ja&num=%1").arg(10 + i % 40));
        line(text, QString());
    }
    for (int gi = 0; gi < shape.groups; ++gi) {
        line(text, QLatin1Char('[') + g.groups.at(gi) + QLatin1Char(']'));
        line(text, QStringLiteral("Group=1"));
        line(text, QStringLiteral("ListCount=%1").arg(shape.membersPerGroup));
        for (int m = 0; m < shape.membersPerGroup; ++m) {
            // With 60 engines and 5 members, group 1 starts at engine 5 and its third member is 5
            // + 14 = 19. The step of 7 shares no factor with 60 or 3000, so members within one
            // group don't repeat there.
            const int engine = (gi * shape.membersPerGroup + m * 7) % shape.engines;
            line(text, searchlist::numberedKey(m + 1) + QLatin1Char('=') + g.engines.at(engine));
        }
        line(text, QString());
    }
    g.bytes = profile::cp932::encode(text);
    return g;
}

Generated generateHugeEntry(qsizetype bytes, int variant)
{
    Generated g;
    g.engines << engineName(0) << engineName(1);
    const QString words = QStringLiteral("長いコメント long comment 検索 words ");
    // Measured after encoding, since a double-byte character is one QChar but two bytes in the
    // file.
    const qsizetype wordBytes = profile::cp932::encode(words).size();
    QString huge = QStringLiteral("%1 ").arg(variant);
    huge.reserve(bytes);
    // Adds whole phrases only, so the size rounds up: at 37 bytes each, a request for 100 gives
    // three phrases, 111 bytes, besides the variant prefix.
    for (qsizetype have = 0; have < bytes; have += wordBytes)
        huge += words;
    huge.chop(1); // a value read back loses its trailing blanks
    g.searchList << g.engines.at(0) << huge << g.engines.at(1);

    QString text;
    line(text, QStringLiteral("[%1]").arg(searchlist::SearchListSection));
    line(text, QStringLiteral("ListCount=%1").arg(g.searchList.size()));
    for (int k = 0; k < g.searchList.size(); ++k)
        line(text, searchlist::numberedKey(k + 1) + QLatin1Char('=') + g.searchList.at(k));
    line(text, QString());
    // The const view keeps the loop from detaching the list.
    for (const QString &engine : std::as_const(g.engines)) {
        line(text, QLatin1Char('[') + engine + QLatin1Char(']'));
        line(text, QStringLiteral("FrontURL=https://example.jp/search?q="));
        line(text, QString());
    }
    g.bytes = profile::cp932::encode(text);
    return g;
}

} // namespace bench
