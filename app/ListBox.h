#pragma once

#include <QListView>
#include <QStringList>

#include <functional>
#include <vector>

// A list box: an ordered list of single-line texts (never sorted), a current
// entry and one selection flag per item, with extended multiple selection.
//
// Notifications: Click is emitted synchronously on every write of ListIndex
// or Selected by code, whether or not the value changes, and once for each
// user action (mouse or keyboard) that changes the selection or the current
// entry. DblClick follows the Click of the first press of a double-click.
// Clear, AddItem, RemoveItem, writing List, setItems, insertItems and
// removeSelectedItems emit nothing; insertSelectedItems emits one Click per
// item it inserts (see there).
//
// Positions are 16-bit: a list holds at most MaxItems items. A position
// outside the list is ignored by every operation (and raises no Click); reads
// at such a position give "" and false.
//
// The texts live in the list box's own model, which only ListBox changes.
// Selected and ListIndex are the truth. The view's QItemSelectionModel shows
// them from the next paint, user input or return to the event loop on, so
// the inherited view functions that would answer from it (or change it
// behind the list box's back) are out of reach through ListBox; view() is the
// one way to the view, and brings it in line first.
class ListBox : public QListView {
    Q_OBJECT

public:
    static constexpr int MaxItems = 32767;

    explicit ListBox(QWidget *parent = nullptr);
    ~ListBox() override;

    // Removes every item; afterwards ListCount() is 0 and ListIndex() -1.
    void Clear();
    // Inserts text at index (0 .. ListCount()); -1 appends. The items from
    // index on move one position down. Does nothing when the list is full.
    void AddItem(const QString &text, int index = -1);
    // Removes the item at index; the items after it move one position up.
    void RemoveItem(int index);
    int ListCount() const;
    QString List(int index) const;
    // Replaces the text in place; the item keeps its position and selection.
    void setList(int index, const QString &text);
    // The current entry, or -1.
    int ListIndex() const;
    // Makes item n current (-1: none) without touching any selection flag.
    // Emits Click.
    void setListIndex(int n);
    bool Selected(int index) const;
    // Sets one item's selection flag. Emits Click.
    void setSelected(int index, bool selected);
    void SetFocus();

    // The owner's Click handler: runs on every Click, before the signal goes
    // out to its receivers, at the cost of a plain call. Some walks raise
    // hundreds of thousands of Clicks, and a signal connection costs several
    // times that.
    void setClickHandler(std::function<void()> handler);

    // Bulk forms of Clear + AddItem, AddItem and RemoveItem, for commands that
    // compute their result first. Like those, setItems, insertItems and
    // removeSelectedItems emit nothing; insertSelectedItems is AddItem and
    // setSelected together and emits what its setSelected writes would.
    void setItems(const QStringList &texts);
    // Inserts texts at index as one block; returns how many fitted.
    int insertItems(int index, const QStringList &texts);
    // What AddItem(text, p) followed by setSelected(p, true) does for each
    // text in turn, p running on from index: one Click per item, each raised
    // while the list holds the items inserted so far and not yet the later
    // ones, with the inserted items' flags set so far. The rows reach the
    // view in one step. Items that do not fit a full list are neither
    // inserted nor marked. Returns how many fitted. Handlers of those Clicks
    // may read the list and write its flags and current entry, but not
    // insert or remove items.
    int insertSelectedItems(int index, const QStringList &texts);
    // Removes the items whose selection flag is set; returns how many went.
    int removeSelectedItems();
    QStringList items() const;
    // The positions whose selection flag is set, ascending.
    std::vector<int> selectedPositions() const;

    // Where the item at index stands in the viewport (empty when there is no
    // such item), and scrolling it into view: for whoever drives the view as
    // a user would.
    QRect itemRect(int index) const;
    void scrollToItem(int index);

    // The toolkit's view of the list, brought in line with Selected and
    // ListIndex before it is returned: for tests that check what the view
    // shows. Its answers hold until the next write; while insertSelectedItems
    // raises its Clicks the view holds the whole block already.
    const QListView &view() const;

signals:
    void Click();
    void DblClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The selection flags and the current entry live in Private; the view's
    // selection model is brought in line with them lazily (see ListBox.cpp).
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Where a list with the focus and no current entry draws its focus cue.
    QRect focusCueRect() const;
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    QModelIndexList selectedIndexes() const override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

    // Out of reach: what reads or writes the view's model, selection model,
    // current index, rows or delegate. The model holds rows that the list
    // does not have yet while insertSelectedItems raises its Clicks, and the
    // selection model lags behind the flags; ListBox itself uses them.
    using QAbstractItemView::clearSelection;
    using QAbstractItemView::currentIndex;
    using QAbstractItemView::edit;
    using QAbstractItemView::itemDelegate;
    using QAbstractItemView::keyboardSearch;
    using QAbstractItemView::model;
    using QAbstractItemView::reset;
    using QAbstractItemView::rootIndex;
    using QAbstractItemView::selectAll;
    using QAbstractItemView::selectionModel;
    using QAbstractItemView::setCurrentIndex;
    using QAbstractItemView::setItemDelegate;
    using QAbstractItemView::setItemDelegateForColumn;
    using QAbstractItemView::setItemDelegateForRow;
    using QAbstractItemView::setRootIndex;
    using QAbstractItemView::setSelectionMode;
    using QListView::indexAt;
    using QListView::isRowHidden;
    using QListView::scrollTo;
    using QListView::setModel;
    using QListView::setModelColumn;
    using QListView::setRowHidden;
    using QListView::setSelectionModel;
    using QListView::visualRect;

    struct Private;
    Private *d;
};
