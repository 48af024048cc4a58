// Loading the three lists from the file and saving the search list.

#include "app/formMain.h"

#include "app/ListBox.h"
#include "profile/IniFile.h"
#include "searchlist/SearchList.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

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

} // namespace

void formMain::cmdOpen_Click()
{
    LoadLists();
}

void formMain::LoadLists()
{
    const QString path = txtFile->text();
    const searchlist::Loaded loaded = searchlist::load(*m_ini, path);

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
    const searchlist::SaveResult result = searchlist::save(*m_ini, path, lstList->items());
    if (!result.ok) {
        QMessageBox::warning(
            this, Title,
            QStringLiteral("保存できませんでした。\n%1\n%2").arg(QDir::toNativeSeparators(path), result.reason));
    }
}
