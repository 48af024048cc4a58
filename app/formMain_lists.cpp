// The list clicks, the information line and the commands that edit the
// search list.
//
// Every write of a list's ListIndex or Selected raises that list's Click
// before it returns, so the click handlers below run inside the commands and
// inside the double-click. Some walks write the flags of a whole list, and a
// search-list Click reads the file: 32767 of them would take far longer than a
// click may. Those walks make every write the algorithm makes, in its order,
// but with the list's signals blocked for all but the last write(s). What
// makes this safe: a click handler reads only its list's ListIndex, ListCount
// and List(ListIndex), never a selection flag, plus the file, which nothing
// writes meanwhile. So runs between which none of those changed leave exactly
// what one run leaves; and of runs that did see different states, a later run
// that finds a current entry overwrites everything an earlier run wrote. Each
// walk says which of the two holds for the Clicks it leaves out.

#include "app/formMain.h"

#include "app/ListBox.h"
#include "profile/IniFile.h"
#include "profile/PrivateProfile.h"
#include "searchlist/SearchList.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace {

const QString KeyFrontUrl = QStringLiteral("FrontURL");
const QString KeyEncode = QStringLiteral("Encode");
const QString KeyBackUrl = QStringLiteral("BackURL");
const QString KeyListCount = QStringLiteral("ListCount");

QString kindPrefix(searchlist::EntryKind kind)
{
    switch (kind) {
    case searchlist::EntryKind::Group:
        return QStringLiteral("[グループ] ");
    case searchlist::EntryKind::Engine:
        return QStringLiteral("[検索エンジン] ");
    case searchlist::EntryKind::Comment:
        break;
    }
    return QStringLiteral("[コメント] ");
}

// Leaves a pick list without current entry and without selected items: its
// ListIndex set to -1, then every flag cleared in ascending order. Each write
// runs the list's own click, which finds no current entry, disables that
// list's "<" and stops at once.
void clearPickList(ListBox &list)
{
    list.setListIndex(-1);
    const int count = list.ListCount();
    for (int i = 0; i < count; ++i)
        list.setSelected(i, false);
}

// Clears every selection flag of the search list, from position 0 on. All
// these writes raise Click on one and the same state (no entry and no current
// entry moves), so only the last one is heard.
void clearSearchListFlags(ListBox &list)
{
    const int count = list.ListCount();
    if (count == 0)
        return;
    {
        const QSignalBlocker unheard(list);
        for (int i = 0; i < count - 1; ++i)
            list.setSelected(i, false);
    }
    list.setSelected(count - 1, false);
}

// The engine and the group insert: the selected entries of source, in
// source's order, as one selected block at the search list's insertion point.
void insertSelected(ListBox &source, ListBox &list)
{
    if (source.ListIndex() == -1)
        return;
    const int c = list.ListIndex();
    clearSearchListFlags(list);
    const int p = c == -1 ? 0 : c;

    QStringList texts;
    for (const int i : source.selectedPositions())
        texts.append(source.List(i));
    if (texts.isEmpty())
        return;

    // Entry by entry, each insertion would be followed by the write of its
    // flag, and the Click of that write would see the list as it stood then:
    // fewer entries, the current entry maybe higher up. All the entries go in
    // first, then the flags are written; only the last write is heard. Its
    // Click sees the final list and finds a current entry whenever any
    // earlier one would have (insertions never take it away), so it
    // overwrites all they would have written. A full list takes no more
    // entries: only the ones that fitted are marked.
    const int fitted = list.insertItems(p, texts);
    if (fitted == 0)
        return;
    const int last = p + fitted - 1;
    {
        const QSignalBlocker unheard(list);
        for (int i = p; i < last; ++i)
            list.setSelected(i, true);
    }
    list.setSelected(last, true);
}

// "↑" (step -1) and "↓" (step 1): the current entry exchanges its text with
// its neighbour and becomes the current and only selected entry.
void moveCurrent(ListBox &list, int step)
{
    const int c = list.ListIndex();
    if (c == -1)
        return;
    if (step < 0 ? c < 1 : c >= list.ListCount() - 1)
        return;
    const int to = c + step;
    const QString moved = list.List(c);
    list.setList(c, list.List(to));
    list.setList(to, moved);
    list.setListIndex(to);
    // Every clearing write would raise Click on the state that the ListIndex
    // write above left, as does the last write below: nothing but flags
    // changes from here on.
    {
        const QSignalBlocker unheard(list);
        const int count = list.ListCount();
        for (int i = 0; i < count; ++i)
            list.setSelected(i, false);
    }
    list.setSelected(list.ListIndex(), true);
    list.SetFocus();
}

} // namespace

void formMain::connectListHandlers()
{
    connect(lstEngine, &ListBox::Click, this, &formMain::lstEngine_Click);
    connect(lstGroup, &ListBox::Click, this, &formMain::lstGroup_Click);
    connect(lstList, &ListBox::Click, this, &formMain::lstList_Click);
    connect(lstList, &ListBox::DblClick, this, &formMain::lstList_DblClick);
    connect(cmdInsertEngine, &QPushButton::clicked, this, &formMain::cmdInsertEngine_Click);
    connect(cmdInsertGroup, &QPushButton::clicked, this, &formMain::cmdInsertGroup_Click);
    connect(cmdInsertComment, &QPushButton::clicked, this, &formMain::cmdInsertComment_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &formMain::cmdDelete_Click);
    connect(cmdUp, &QPushButton::clicked, this, &formMain::cmdUp_Click);
    connect(cmdDown, &QPushButton::clicked, this, &formMain::cmdDown_Click);
    connect(txtComment, &QLineEdit::textChanged, this, &formMain::txtComment_Change);
}

// Shows the engine line: FrontURL, "検索文字列", "(エンコード)" when Encode is
// above 0, BackURL. Enables the engine "<" exactly when an engine is current,
// and then leaves the group list without current entry or selection.
void formMain::lstEngine_Click()
{
    const int n = lstEngine->ListIndex();
    if (n == -1) {
        cmdInsertEngine->setEnabled(false);
        return;
    }
    cmdInsertEngine->setEnabled(true);
    clearPickList(*lstGroup);

    m_ini->setSection(lstEngine->List(n));
    QString line = m_ini->GetString(KeyFrontUrl);
    line += QStringLiteral("検索文字列");
    if (m_ini->GetInt(KeyEncode) > 0)
        line += QStringLiteral("(エンコード)");
    line += m_ini->GetString(KeyBackUrl);
    txtMessage->setText(line);
}

// Shows the group line: the non-empty members joined by ", ". Enables the
// group "<" exactly when a group is current, and then leaves the engine list
// without current entry or selection.
void formMain::lstGroup_Click()
{
    const int n = lstGroup->ListIndex();
    if (n == -1) {
        cmdInsertGroup->setEnabled(false);
        return;
    }
    cmdInsertGroup->setEnabled(true);
    clearPickList(*lstEngine);

    m_ini->setSection(lstGroup->List(n));
    // One look at the file for all the members of this click.
    const profile::ReadScope scope(QFile::encodeName(m_ini->FileName()).constData());
    // A damaged count must not hang the click: no list holds more members
    // than a list box has positions.
    const std::int32_t count = std::min(m_ini->GetInt(KeyListCount), searchlist::MaxEntries);
    QString line;
    for (std::int32_t k = 1; k <= count; ++k) {
        const QString member = m_ini->GetString(searchlist::numberedKey(k));
        if (member.isEmpty())
            continue;
        if (!line.isEmpty())
            line += QStringLiteral(", ");
        line += member;
    }
    txtMessage->setText(line);
}

// Sets "削除", "↑" and "↓" by the current entry's position and shows its kind
// and text. Without a current entry only "削除" changes.
void formMain::lstList_Click()
{
    const int n = lstList->ListIndex();
    if (n == -1) {
        cmdDelete->setEnabled(false);
        return;
    }
    cmdDelete->setEnabled(true);
    cmdUp->setEnabled(n > 0);
    cmdDown->setEnabled(n < lstList->ListCount() - 1);
    const QString text = lstList->List(n);
    txtMessage->setText(kindPrefix(searchlist::entryKind(*m_ini, text)) + text);
}

// A comment goes into the comment box; an engine or a group is looked up in
// its pick list: every item of equal text ends selected, the last of them
// current, every other item deselected.
void formMain::lstList_DblClick()
{
    const int n = lstList->ListIndex();
    if (n == -1)
        return;
    const QString text = lstList->List(n);
    const searchlist::EntryKind kind = searchlist::entryKind(*m_ini, text);
    if (kind == searchlist::EntryKind::Comment) {
        txtComment->setText(text);
        return;
    }

    ListBox &target = kind == searchlist::EntryKind::Group ? *lstGroup : *lstEngine;
    const QStringList items = target.items();
    const int count = static_cast<int>(items.size());
    if (count == 0)
        return;
    // Each write raises the target's Click, whose result depends on the
    // target's current entry alone (and the file). That moves only to found
    // items, never to -1, so the Click of the walk's last item finds a
    // current entry whenever an earlier one did and overwrites all it wrote:
    // only the last item's writes are heard.
    const auto mark = [&target, &text, &items](int i) {
        if (items.at(i) == text) {
            target.setListIndex(i);
            target.setSelected(i, true);
        } else {
            target.setSelected(i, false);
        }
    };
    {
        const QSignalBlocker unheard(target);
        for (int i = 0; i < count - 1; ++i)
            mark(i);
    }
    mark(count - 1);
}

void formMain::cmdInsertEngine_Click()
{
    insertSelected(*lstEngine, *lstList);
}

void formMain::cmdInsertGroup_Click()
{
    insertSelected(*lstGroup, *lstList);
}

// Inserts the comment box's text, as typed, in front of the current entry (at
// the top without one) and makes it the current entry. The selection flags are
// left as they were.
void formMain::cmdInsertComment_Click()
{
    const int c = lstList->ListIndex();
    const int p = c == -1 ? 0 : c;
    const QString text = txtComment->text();
    if (!text.isEmpty())
        lstList->AddItem(text, p);
    // With an empty box and an empty list position 0 names no entry.
    lstList->setListIndex(p < lstList->ListCount() ? p : -1);
}

// Removes every selected entry, then leaves the list without current entry.
void formMain::cmdDelete_Click()
{
    lstList->removeSelectedItems();
    lstList->setListIndex(-1);
}

void formMain::cmdUp_Click()
{
    moveCurrent(*lstList, -1);
}

void formMain::cmdDown_Click()
{
    moveCurrent(*lstList, 1);
}

// The comment "<" is enabled exactly while the comment box holds text;
// blanks count.
void formMain::txtComment_Change()
{
    cmdInsertComment->setEnabled(!txtComment->text().isEmpty());
}
