// Loading the three lists from the file and saving the search list.

#include "app/formMain.h"

#include "app/ListBox.h"
#include "profile/IniFile.h"
#include "searchlist/SearchList.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

#include <algorithm>

namespace {
const QString Title = QStringLiteral("Quillmere");

// What the load could not list, with the counts it did list: empty when
// everything fitted.
QString cutNotice(const searchlist::Loaded &loaded)
{
    QStringList cut;
    if (loaded.searchListCut) {
        cut << QStringLiteral("検索リストが長すぎます。先頭の%1項目だけを読み込みました。"
                              "このまま保存すると、残りの項目はファイルから消えます。")
                   .arg(loaded.searchList.size());
    }
    if (loaded.enginesCut) {
        cut << QStringLiteral("検索エンジンが多すぎます。先頭の%1項目だけを読み込みました。"
                              "残りの検索エンジンは表示されませんが、ファイルには残ります。")
                   .arg(loaded.engines.size());
    }
    if (loaded.groupsCut) {
        cut << QStringLiteral("グループが多すぎます。先頭の%1項目だけを読み込みました。"
                              "残りのグループは表示されませんが、ファイルには残ります。")
                   .arg(loaded.groups.size());
    }
    return cut.join(QLatin1Char('\n'));
}

// Why entry number `entry` (from 0) cannot be saved: it names the entry and
// the character at `at`, and quotes both. A long entry is quoted around the
// character only.
QString unwritableReason(const QStringList &entries, qsizetype entry, qsizetype at)
{
    const QString &text = entries.at(entry);
    const char32_t c = QChar::isHighSurrogate(text.at(at).unicode()) && at + 1 < text.size()
            && QChar::isLowSurrogate(text.at(at + 1).unicode())
        ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1))
        : text.at(at).unicode();
    const QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();

    constexpr qsizetype Room = 20; // characters quoted on each side of it
    qsizetype from = std::max<qsizetype>(0, at - Room);
    qsizetype to = std::min<qsizetype>(text.size(), at + Room + 1);
    if (from > 0 && text.at(from).isLowSurrogate())
        --from;
    if (to < text.size() && text.at(to).isLowSurrogate())
        ++to;
    QString quote = text.mid(from, to - from);
    // A line break or NUL in the quote would break the message's lines.
    for (QChar &q : quote) {
        if (q.unicode() < 0x20)
            q = QLatin1Char(' ');
    }
    if (from > 0)
        quote.prepend(QStringLiteral("…"));
    if (to < text.size())
        quote.append(QStringLiteral("…"));

    if (c < 0x20) {
        return QStringLiteral("%1番目の項目「%2」に、ファイルに書けない制御文字 %3 があります。")
            .arg(entry + 1)
            .arg(quote, code);
    }
    return QStringLiteral("%1番目の項目「%2」の「%3」(%4)は、ファイルの文字コード(シフトJIS)で表せない文字です。")
        .arg(entry + 1)
        .arg(quote, QString::fromUcs4(&c, 1), code);
}

} // namespace

void formMain::cmdOpen_Click()
{
    LoadLists();
}

void formMain::LoadLists()
{
    const QString path = txtFile->text();
    const searchlist::Loaded loaded = searchlist::load(*m_ini, path);

    // A save that wrote into the file itself was cut short: the old bytes
    // are in the recovery copy. Say where; the user decides what to keep.
    if (!loaded.recoveryCopy.isEmpty()) {
        QMessageBox::warning(this, Title,
                             QStringLiteral("このファイルの前回の保存が途中で終わっています。"
                                            "保存する前の内容は次の復元用コピーにあります。\n%1\n"
                                            "ファイルの内容を確かめ、必要ならコピーから戻してください。"
                                            "コピーは自動では削除されません。")
                                 .arg(QDir::toNativeSeparators(loaded.recoveryCopy)));
    }

    // A file that is there but cannot be read would load as empty lists, and
    // a save would then wipe its search list: tell the user and keep what the
    // lists show. A missing file still loads as empty lists.
    if (loaded.status.kind == profile::FileStatus::Kind::Unreadable) {
        QMessageBox::warning(this, Title,
                             QStringLiteral("ファイルを読み込めませんでした。\n%1\n%2")
                                 .arg(QDir::toNativeSeparators(path), loaded.status.reason));
        return;
    }

    // Filling the lists raises no Click, so no handler runs during a load.
    lstList->setItems(loaded.searchList);
    lstEngine->setItems(loaded.engines);
    lstGroup->setItems(loaded.groups);

    // What did not fit a list is told once, after the load.
    const QString notice = cutNotice(loaded);
    if (!notice.isEmpty())
        QMessageBox::warning(this, Title, notice);
}

void formMain::cmdSave_Click()
{
    const QString path = txtFile->text();
    const QStringList entries = lstList->items();
    const searchlist::SaveResult result = searchlist::save(*m_ini, path, entries);
    if (result.ok)
        return;
    const QString reason = result.entry == -1 ? result.reason : unwritableReason(entries, result.entry, result.at);
    QMessageBox::warning(this, Title,
                         QStringLiteral("保存できませんでした。\n%1\n%2").arg(QDir::toNativeSeparators(path), reason));
}
