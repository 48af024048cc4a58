// The list clicks, the information line and the commands that edit the
// search list.
//
// Every write of a list's ListIndex or Selected raises that list's Click
// before it returns, so the click handlers below run inside the commands and
// inside the double-click, once for every write, each on the lists as they
// stand at that write. A walk over 32767 flags therefore runs the search-list
// click 32767 times; what keeps that fast is ActionScope: one look at the
// file for the whole action, and a line that a handler built once in the
// action is not built again for the same entry.

#include "app/formMain.h"

#include "app/ListBox.h"
#include "profile/IniFile.h"
#include "searchlist/SearchList.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QValidator>

// The window's lists hold what the layout's lists may hold.
static_assert(ListBox::MaxItems == searchlist::MaxEntries);

namespace {

// The comment box holds one line: every line break and control character
// becomes a space as it arrives, typed, pasted, committed by an input method
// or written by code, so that an entry never breaks the line it is saved on.
class OneLine : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        for (QChar &c : input) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029)
                c = QLatin1Char(' ');
        }
        return Acceptable;
    }
};

// setEnabled, without the call when it would change nothing: a walk sets
// the same buttons hundreds of thousands of times.
void setEnabledState(QWidget *w, bool on)
{
    if (w->isEnabled() == on && w->testAttribute(Qt::WA_ForceDisabled) == !on)
        return;
    w->setEnabled(on);
}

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

// Clears every selection flag of a list, from position 0 on, reading its
// ListCount once.
void clearFlags(ListBox &list)
{
    const int count = list.ListCount();
    for (int i = 0; i < count; ++i)
        list.setSelected(i, false);
}

// Leaves a pick list without current entry and without selected items: its
// ListIndex set to -1, then every flag cleared. Each write runs the list's
// own click, which finds no current entry, disables that list's "<" and
// stops at once.
void clearPickList(ListBox &list)
{
    list.setListIndex(-1);
    clearFlags(list);
}

// The engine and the group insert: the selected entries of source, in
// source's order, as one selected block at the search list's insertion point.
// Each entry goes in and has its flag set before the next one; the list box
// raises each of those Clicks on the list as it stands at that point. A full
// list takes no more entries: only the ones that fitted are marked.
void insertSelected(ListBox &source, ListBox &list)
{
    if (source.ListIndex() == -1)
        return;
    const int c = list.ListIndex();
    clearFlags(list);
    const int p = c == -1 ? 0 : c;

    // The search list's Clicks never touch the pick lists, so reading all
    // the selected texts first reads what the walk would read.
    QStringList texts;
    for (const int i : source.selectedPositions())
        texts.append(source.List(i));
    list.insertSelectedItems(p, texts);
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
    clearFlags(list);
    list.setSelected(list.ListIndex(), true);
    list.SetFocus();
}

} // namespace

class formMain::ActionScope {
public:
    explicit ActionScope(formMain &window)
        : m_window(window),
          m_pin(*window.m_ini)
    {
        if (m_window.m_actionDepth++ == 0)
            ++m_window.m_action;
    }
    ~ActionScope() { --m_window.m_actionDepth; }
    ActionScope(const ActionScope &) = delete;
    ActionScope &operator=(const ActionScope &) = delete;

private:
    formMain &m_window;
    searchlist::PinnedFile m_pin;
};

// The information line shows at most this many characters of a line. A text
// box lays out and shapes the whole of its text when it is set: a search-list
// entry of megabytes (which the file may hold) would freeze the window for
// seconds at every click. Sixty-four thousand characters hold any search
// address whole and cost a few milliseconds.
namespace {

constexpr qsizetype MaxShownLine = 65536;

// What the information line shows of a line: all of it, or its start ended
// by "…" when it is longer than MaxShownLine (never half a surrogate pair).
QString shownPart(const QString &line)
{
    if (line.size() <= MaxShownLine)
        return line;
    qsizetype cut = MaxShownLine - 1;
    if (line.at(cut - 1).isHighSurrogate())
        --cut;
    return line.first(cut) + QChar(0x2026);
}

} // namespace

void formMain::showLine(const QString &line)
{
    // Inside one action nothing but this function writes the line, and no
    // user input can select in it.
    const quint64 now = currentAction();
    if (now != 0 && m_shownIn == now && m_shown == line)
        return;
    const QString shown = shownPart(line);
    if (txtMessage->text() != shown || txtMessage->hasSelectedText() || txtMessage->cursorPosition() != shown.size()
        || txtMessage->isModified())
        txtMessage->setText(shown);
    m_shownIn = now;
    m_shown = line;
}

void formMain::connectListHandlers()
{
    lstEngine->setClickHandler([this] { lstEngine_Click(); });
    lstGroup->setClickHandler([this] { lstGroup_Click(); });
    lstList->setClickHandler([this] { lstList_Click(); });
    connect(lstList, &ListBox::DblClick, this, &formMain::lstList_DblClick);
    connect(cmdInsertEngine, &QPushButton::clicked, this, &formMain::cmdInsertEngine_Click);
    connect(cmdInsertGroup, &QPushButton::clicked, this, &formMain::cmdInsertGroup_Click);
    connect(cmdInsertComment, &QPushButton::clicked, this, &formMain::cmdInsertComment_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &formMain::cmdDelete_Click);
    connect(cmdUp, &QPushButton::clicked, this, &formMain::cmdUp_Click);
    connect(cmdDown, &QPushButton::clicked, this, &formMain::cmdDown_Click);
    connect(txtComment, &QLineEdit::textChanged, this, &formMain::txtComment_Change);
    txtComment->setValidator(new OneLine(txtComment));
}

// Shows the engine line: FrontURL, "検索文字列", "(エンコード)" when Encode is
// above 0, BackURL. Enables the engine "<" exactly when an engine is current,
// and then leaves the group list without current entry or selection.
void formMain::lstEngine_Click()
{
    const int n = lstEngine->ListIndex();
    if (n == -1) {
        setEnabledState(cmdInsertEngine, false);
        return;
    }
    setEnabledState(cmdInsertEngine, true);
    clearPickList(*lstGroup);

    const QString section = lstEngine->List(n);
    m_ini->setSection(section);
    showLine(m_engineLine.get(currentAction(), section, [&] { return searchlist::engineLine(*m_ini, section); }));
}

// Shows the group line: the non-empty members joined by ", ". Enables the
// group "<" exactly when a group is current, and then leaves the engine list
// without current entry or selection.
void formMain::lstGroup_Click()
{
    const int n = lstGroup->ListIndex();
    if (n == -1) {
        setEnabledState(cmdInsertGroup, false);
        return;
    }
    setEnabledState(cmdInsertGroup, true);
    clearPickList(*lstEngine);

    const QString section = lstGroup->List(n);
    m_ini->setSection(section);
    showLine(m_groupLine.get(currentAction(), section, [&] { return searchlist::groupLine(*m_ini, section); }));
}

// Sets "削除", "↑" and "↓" by the current entry's position and shows its kind
// and text. Without a current entry only "削除" changes.
void formMain::lstList_Click()
{
    const int n = lstList->ListIndex();
    if (n == -1) {
        setEnabledState(cmdDelete, false);
        return;
    }
    setEnabledState(cmdDelete, true);
    setEnabledState(cmdUp, n > 0);
    setEnabledState(cmdDown, n < lstList->ListCount() - 1);
    const QString text = lstList->List(n);
    m_ini->setSection(text);
    showLine(
        m_listLine.get(currentAction(), text, [&] { return kindPrefix(searchlist::entryKind(*m_ini, text)) + text; }));
}

// A comment goes into the comment box; an engine or a group is looked up in
// its pick list: every item of equal text ends selected, the last of them
// current, every other item deselected.
void formMain::lstList_DblClick()
{
    const ActionScope action(*this);
    const int n = lstList->ListIndex();
    if (n == -1)
        return;
    const QString text = lstList->List(n);
    const searchlist::EntryKind kind = searchlist::entryKind(*m_ini, text);
    if (kind == searchlist::EntryKind::Comment) {
        txtComment->setText(text);
        return;
    }

    // The target's Clicks change neither its texts nor its length.
    ListBox &target = kind == searchlist::EntryKind::Group ? *lstGroup : *lstEngine;
    const QStringList items = target.items();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i) == text) {
            target.setListIndex(i);
            target.setSelected(i, true);
        } else {
            target.setSelected(i, false);
        }
    }
}

void formMain::cmdInsertEngine_Click()
{
    const ActionScope action(*this);
    insertSelected(*lstEngine, *lstList);
}

void formMain::cmdInsertGroup_Click()
{
    const ActionScope action(*this);
    insertSelected(*lstGroup, *lstList);
}

// Inserts the comment box's text, as typed, in front of the current entry (at
// the top without one) and makes it the current entry. The selection flags are
// left as they were.
void formMain::cmdInsertComment_Click()
{
    const ActionScope action(*this);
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
    const ActionScope action(*this);
    lstList->removeSelectedItems();
    lstList->setListIndex(-1);
}

void formMain::cmdUp_Click()
{
    const ActionScope action(*this);
    moveCurrent(*lstList, -1);
}

void formMain::cmdDown_Click()
{
    const ActionScope action(*this);
    moveCurrent(*lstList, 1);
}

// The comment "<" is enabled exactly while the comment box holds text;
// blanks count.
void formMain::txtComment_Change()
{
    setEnabledState(cmdInsertComment, !txtComment->text().isEmpty());
}
