// What assistive technology hears for each control: a name that says what the
// control does where its caption does not, and each label tied to the control
// it names. No caption changes.

#include "app/formMain.h"

#include "app/ListBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

void formMain::setAccessibility()
{
    // A label's buddy is the control it names; screen readers announce the
    // label with the control. The labels carry no "&", so this adds no
    // mnemonic and leaves their text as it is.
    lblFile->setBuddy(txtFile);
    lblList->setBuddy(lstList);
    lblEngine->setBuddy(lstEngine);
    lblGroup->setBuddy(lstGroup);
    lblComment->setBuddy(txtComment);

    // Set explicitly even where the buddy would give the same text, so that
    // the name does not depend on how a toolkit version looks up buddies.
    txtFile->setAccessibleName(QStringLiteral("Search.iniの場所"));
    lstList->setAccessibleName(QStringLiteral("リスト"));
    lstEngine->setAccessibleName(QStringLiteral("検索エンジン"));
    lstGroup->setAccessibleName(QStringLiteral("グループ"));
    txtComment->setAccessibleName(QStringLiteral("コメント"));
    txtMessage->setAccessibleName(QStringLiteral("情報"));

    // Buttons whose caption is a symbol, or the same on two buttons.
    // "開く", "保存" and "削除" say what they do and keep their caption as name.
    cmdFileBrowse->setAccessibleName(QStringLiteral("ファイルを選択"));
    cmdUp->setAccessibleName(QStringLiteral("上へ移動"));
    cmdDown->setAccessibleName(QStringLiteral("下へ移動"));
    cmdInsertEngine->setAccessibleName(QStringLiteral("検索エンジンを挿入"));
    cmdInsertGroup->setAccessibleName(QStringLiteral("グループを挿入"));
    cmdInsertComment->setAccessibleName(QStringLiteral("コメントを挿入"));
    cmdEditEngine->setAccessibleName(QStringLiteral("検索エンジンを編集"));
    cmdEditGroup->setAccessibleName(QStringLiteral("グループを編集"));
}
