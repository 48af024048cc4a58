#include "app/ListBox.h"

#include "app/ListBoxDelegate.h"
#include "app/ListBoxModel.h"

#include <QFocusEvent>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

// The selection flags and the current entry are kept here, not in the view's
// QItemSelectionModel: a command may write Selected thousands of times in a
// row, and QItemSelectionModel::select() per item merges the whole selection
// each time (quadratic). Every write goes to `selected` / `current` in O(1)
// and marks the view stale; the view is brought in line in one step before it
// paints, before it handles user input, when something asks it for its
// selection, and once when control returns to the event loop.
//
// Changes that the view makes itself (the user's clicks and keys) come back
// through its selectionChanged / currentChanged signals and update the flags;
// while ListBox drives the view (`quiet` > 0) those signals are ignored.
struct ListBox::Private {
    std::vector<unsigned char> selected; // one flag per item, aligned with the rows
    int current = -1;
    bool selectionStale = false; // the view's selection lags behind `selected`
    bool currentStale = false;   // the view's current index lags behind `current`
    bool flushPosted = false;
    int quiet = 0;
    // Changes made through the view by the user, counted so that an event
    // handler can tell whether its event changed anything. A change made
    // outside the event handlers below (the view's auto-scroll timer while
    // dragging, direct calls of the selection model's functions) is reported
    // by a posted call.
    quint64 userChanges = 0;
    quint64 reported = 0;
    int userActions = 0; // nesting depth of the event handlers below
    bool reportPosted = false;
    // A block insert being replayed item by item (insertSelectedItems): the
    // rows [stageAt + stageShown, stageAt + stageSize) are in the view
    // already but not yet in the list as its readers see it.
    bool staging = false;
    int stageAt = 0;
    int stageSize = 0;
    int stageShown = 0;
    // Receiver of every internal connection and posted call: it goes with
    // Private, before the view part is torn down.
    QObject context;
    ListBoxModel *model = nullptr;
    std::function<void()> onClick;
    // Connections to Click, as connectNotify and disconnectNotify report
    // them; -1 once a disconnection left the count unknown (Click is then
    // always emitted).
    int clickReceivers = 0;

    int hidden() const { return staging ? stageSize - stageShown : 0; }
    // ListCount, from the flags (one per row), without the model: every
    // single-item operation checks its position against it.
    int count() const { return int(selected.size()) - hidden(); }
    // A position of the list as its readers see it, as a row of the view.
    int toRow(int index) const { return index < stageAt + stageShown ? index : index + hidden(); }

    struct Quiet {
        explicit Quiet(Private *p)
            : p(p)
        {
            ++p->quiet;
        }
        ~Quiet() { --p->quiet; }
        Quiet(const Quiet &) = delete;
        Quiet &operator=(const Quiet &) = delete;
        Private *p;
    };

    void markSelectionStale(ListBox *q)
    {
        if (selectionStale)
            return;
        selectionStale = true;
        post(q);
    }

    void markCurrentStale(ListBox *q)
    {
        if (currentStale)
            return;
        currentStale = true;
        post(q);
    }

    void post(ListBox *q)
    {
        if (flushPosted)
            return;
        flushPosted = true;
        QMetaObject::invokeMethod(
            &context,
            [q] {
                q->d->flushPosted = false;
                q->d->flush(q);
            },
            Qt::QueuedConnection);
    }

    // Moving the current index scrolls the view to it; inside a paint event
    // the scrolling is left to a posted call.
    void flushCurrent(ListBox *q, bool painting = false)
    {
        if (!currentStale)
            return;
        currentStale = false;
        Quiet guard(this);
        const bool scroll = q->hasAutoScroll();
        if (painting)
            q->setAutoScroll(false);
        q->selectionModel()->setCurrentIndex(current >= 0 ? q->model()->index(current, 0) : QModelIndex(),
                                             QItemSelectionModel::NoUpdate);
        if (painting && scroll) {
            q->setAutoScroll(true);
            QMetaObject::invokeMethod(
                &context,
                [q] {
                    if (q->currentIndex().isValid())
                        q->scrollTo(q->currentIndex());
                },
                Qt::QueuedConnection);
        }
    }

    void flush(ListBox *q, bool painting = false)
    {
        flushCurrent(q, painting);
        if (!selectionStale)
            return;
        selectionStale = false;
        QItemSelection ranges;
        const auto begin = selected.cbegin();
        const auto end = selected.cend();
        for (auto first = std::find(begin, end, 1); first != end;) {
            const auto last = std::find(first, end, 0);
            ranges.append(QItemSelectionRange(q->model()->index(int(first - begin), 0),
                                              q->model()->index(int(last - begin) - 1, 0)));
            first = std::find(last, end, 1);
        }
        {
            Quiet guard(this);
            QItemSelectionModel *view = q->selectionModel();
            // Clear, then select: with either side empty the model skips its
            // range-by-range comparison of old and new selection, which is
            // quadratic in the number of ranges.
            view->clearSelection();
            if (!ranges.isEmpty())
                view->select(ranges, QItemSelectionModel::Select);
        }
        check(q, Whole);
    }

    void apply(const QItemSelection &ranges, unsigned char flag)
    {
        const int n = int(selected.size());
        for (const QItemSelectionRange &range : ranges) {
            const int top = std::max(range.top(), 0);
            const int bottom = std::min(range.bottom(), n - 1);
            if (top <= bottom)
                std::fill(selected.begin() + top, selected.begin() + bottom + 1, flag);
        }
    }

    // The view's current index is a persistent index and follows its row
    // through insertions; after a removal or a reset the view is told where
    // the current entry stands.
    void setViewCurrent(ListBox *q)
    {
        Quiet guard(this);
        q->selectionModel()->setCurrentIndex(current >= 0 ? q->model()->index(current, 0) : QModelIndex(),
                                             QItemSelectionModel::NoUpdate);
        currentStale = false;
    }

    void raiseClick(ListBox *q)
    {
        if (onClick)
            onClick();
        // Emitting a signal that nothing receives still costs more than the
        // handler above; walks raise hundreds of thousands of Clicks.
        if (clickReceivers != 0)
            emit q->Click();
    }

    void viewChanged(ListBox *q)
    {
        ++userChanges;
        if (userActions > 0 || reportPosted)
            return;
        reportPosted = true;
        QMetaObject::invokeMethod(
            &context,
            [q] {
                q->d->reportPosted = false;
                q->d->report(q);
            },
            Qt::QueuedConnection);
    }

    void report(ListBox *q)
    {
        if (userChanges == reported)
            return;
        reported = userChanges;
        raiseClick(q);
    }

    void beginUserAction(ListBox *q)
    {
        report(q);
        ++userActions;
        flush(q);
    }

    void endUserAction(ListBox *q)
    {
        --userActions;
        check(q, Whole);
        report(q);
    }

    // What holds between any two calls from outside, checked in debug builds
    // after every change: after each single-item write the parts that cost
    // nothing to check, after everything else (which costs as much as the
    // check) the whole of it, the view's selection included.
    enum Depth { Cheap, Whole };
#ifdef QT_NO_DEBUG
    void check(const ListBox *, Depth) const
    { }
#else
    void check(const ListBox *q, Depth depth) const
    {
        const int rows = int(model->texts().size());
        Q_ASSERT_X(selected.size() == std::size_t(rows), "ListBox", "one selection flag per row");
        Q_ASSERT_X(current >= -1 && current < rows, "ListBox", "the current entry is a row or none");
        Q_ASSERT_X(quiet == 0, "ListBox", "no quiet scope outlives a change");
        Q_ASSERT_X(userActions >= 0, "ListBox", "user actions end as often as they begin");
        if (staging) {
            Q_ASSERT_X(stageAt >= 0 && stageShown >= 1 && stageShown <= stageSize && stageAt + stageSize <= rows,
                       "ListBox", "the staged block lies within the rows");
            Q_ASSERT_X(current < stageAt + stageShown || current >= stageAt + stageSize, "ListBox",
                       "a row not yet shown to readers is not current");
        } else {
            Q_ASSERT_X(stageAt == 0 && stageSize == 0 && stageShown == 0, "ListBox", "no staged block left over");
        }
        Q_ASSERT_X(q->ListCount() == rows - hidden(), "ListBox", "the readers' count leaves out the staged rows");
        QItemSelectionModel *view = q->selectionModel();
        Q_ASSERT_X(q->model()->rowCount() == rows, "ListBox", "the view's model is the list box's");
        if (!currentStale) {
            const QModelIndex at = view->currentIndex();
            Q_ASSERT_X((at.isValid() ? at.row() : -1) == current, "ListBox",
                       "a view not marked stale shows the current entry");
        }
        if (depth == Cheap)
            return;
        for (int row = stageAt + stageShown; row < stageAt + stageSize; ++row)
            Q_ASSERT_X(!selected[std::size_t(row)], "ListBox", "a row not yet shown to readers is not selected");
        Q_ASSERT_X(std::all_of(selected.cbegin(), selected.cend(), [](unsigned char f) { return f <= 1; }), "ListBox",
                   "a flag is 0 or 1");
        if (!selectionStale) {
            std::vector<unsigned char> shown(std::size_t(rows), 0);
            for (const QItemSelectionRange &range : view->selection()) {
                Q_ASSERT_X(range.top() >= 0 && range.bottom() < rows, "ListBox", "the view selects rows only");
                std::fill(shown.begin() + range.top(), shown.begin() + range.bottom() + 1, 1);
            }
            Q_ASSERT_X(shown == selected, "ListBox", "a view not marked stale shows the selection flags");
        }
    }
#endif
};

ListBox::ListBox(QWidget *parent)
    : QListView(parent),
      d(new Private)
{
    d->model = new ListBoxModel(this);
    setModel(d->model);
    setItemDelegate(new ListBoxDelegate(this));
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setDragEnabled(false);
    setDragDropMode(NoDragDrop);
    setAcceptDrops(false);
    // Without this the first layout asks every one of up to 32767 items for
    // its size.
    setUniformItemSizes(true);

    QItemSelectionModel *view = selectionModel();
    connect(view, &QItemSelectionModel::selectionChanged, &d->context,
            [this](const QItemSelection &on, const QItemSelection &off) {
                if (d->quiet)
                    return;
                d->apply(off, 0);
                d->apply(on, 1);
                d->viewChanged(this);
            });
    connect(view, &QItemSelectionModel::currentChanged, &d->context,
            [this](const QModelIndex &now, const QModelIndex &before) {
                // The focus cue of a list without a current entry (see paintEvent)
                // comes or goes; the view repaints only the rows it knows changed.
                if (now.isValid() != before.isValid() && hasFocus())
                    viewport()->update(focusCueRect());
                if (d->quiet)
                    return;
                d->current = now.isValid() ? now.row() : -1;
                d->currentStale = false;
                d->viewChanged(this);
            });
}

ListBox::~ListBox()
{
    delete d;
}

void ListBox::Clear()
{
    if (d->staging)
        return;
    {
        Private::Quiet guard(d);
        d->model->reset(QStringList());
    }
    d->selected.clear();
    d->current = -1;
    d->currentStale = false;
    d->selectionStale = false;
    d->check(this, Private::Whole);
}

void ListBox::AddItem(const QString &text, int index)
{
    const int n = ListCount();
    if (index == -1)
        index = n;
    if (n >= MaxItems || index < 0 || index > n || d->staging)
        return;
    d->flushCurrent(this);
    {
        Private::Quiet guard(d);
        d->model->insert(index, QStringList{text});
    }
    d->selected.insert(d->selected.begin() + index, 0);
    if (d->current >= index)
        ++d->current;
    d->check(this, Private::Whole);
}

void ListBox::RemoveItem(int index)
{
    if (index < 0 || index >= ListCount() || d->staging)
        return;
    {
        Private::Quiet guard(d);
        d->model->remove(index, 1);
    }
    d->selected.erase(d->selected.begin() + index);
    // The entry after a removed current entry becomes current, as it would
    // in the view; past the last, the one before it.
    if (d->current > index || (d->current == index && index == ListCount()))
        --d->current;
    d->setViewCurrent(this);
    d->check(this, Private::Whole);
}

int ListBox::ListCount() const
{
    return d->count();
}

QString ListBox::List(int index) const
{
    if (index < 0 || index >= d->count())
        return QString();
    return d->model->texts().at(d->toRow(index));
}

void ListBox::setList(int index, const QString &text)
{
    if (index < 0 || index >= d->count())
        return;
    d->model->setText(d->toRow(index), text);
    d->check(this, Private::Cheap);
}

int ListBox::ListIndex() const
{
    const int row = d->current;
    return row >= d->stageAt + d->stageShown ? row - d->hidden() : row;
}

void ListBox::setListIndex(int n)
{
    if (n < -1 || n >= d->count())
        return;
    d->current = n == -1 ? -1 : d->toRow(n);
    d->markCurrentStale(this);
    d->check(this, Private::Cheap);
    d->raiseClick(this);
}

bool ListBox::Selected(int index) const
{
    return index >= 0 && index < d->count() && d->selected[std::size_t(d->toRow(index))] != 0;
}

void ListBox::setSelected(int index, bool selected)
{
    if (index < 0 || index >= d->count())
        return;
    d->selected[std::size_t(d->toRow(index))] = selected ? 1 : 0;
    d->markSelectionStale(this);
    d->check(this, Private::Cheap);
    d->raiseClick(this);
}

void ListBox::setClickHandler(std::function<void()> handler)
{
    d->onClick = std::move(handler);
}

void ListBox::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
}

void ListBox::setItems(const QStringList &texts)
{
    if (d->staging)
        return;
    {
        Private::Quiet guard(d);
        d->model->reset(texts.size() > MaxItems ? texts.first(MaxItems) : texts);
    }
    d->selected.assign(std::size_t(d->model->texts().size()), 0);
    d->current = -1;
    d->currentStale = false;
    d->selectionStale = false;
    d->check(this, Private::Whole);
}

int ListBox::insertItems(int index, const QStringList &texts)
{
    const int n = ListCount();
    if (index == -1)
        index = n;
    if (index < 0 || index > n || d->staging)
        return 0;
    const int fit = int(std::min<qsizetype>(texts.size(), MaxItems - n));
    if (fit <= 0)
        return 0;
    d->flushCurrent(this);
    {
        Private::Quiet guard(d);
        d->model->insert(index, fit < texts.size() ? texts.first(fit) : texts);
    }
    d->selected.insert(d->selected.begin() + index, std::size_t(fit), 0);
    if (d->current >= index)
        d->current += fit;
    d->check(this, Private::Whole);
    return fit;
}

int ListBox::insertSelectedItems(int index, const QStringList &texts)
{
    if (d->staging)
        return 0;
    const int n = ListCount();
    if (index == -1)
        index = n;
    const int fit = insertItems(index, texts);
    if (fit == 0)
        return 0;
    // All the rows are in the view now; the readers see them arrive one by
    // one, each followed by the write of its flag and that write's Click.
    // The current entry, if any, stands after the block (insertItems moved
    // it down with the rows in front of it), where AddItem would have moved
    // it one row at a time.
    d->staging = true;
    d->stageAt = index;
    d->stageSize = fit;
    for (d->stageShown = 1; d->stageShown <= fit; ++d->stageShown)
        setSelected(index + d->stageShown - 1, true);
    d->staging = false;
    d->stageAt = d->stageSize = d->stageShown = 0;
    d->check(this, Private::Whole);
    return fit;
}

int ListBox::removeSelectedItems()
{
    if (d->staging)
        return 0;
    const std::vector<unsigned char> &flags = d->selected;
    const int n = int(flags.size());
    int runs = 0;
    for (int i = 0; i < n; ++i)
        if (flags[std::size_t(i)] && (i == 0 || !flags[std::size_t(i) - 1]))
            ++runs;
    if (runs == 0)
        return 0;

    int current = d->current;
    if (current != -1 && flags[std::size_t(current)])
        current = -1;
    else if (current != -1)
        current -= int(std::count(flags.begin(), flags.begin() + current, 1));
    const int before = n;

    // A few blocks go as row removals, which keep the scroll position; many
    // scattered ones as one reset to the kept texts, since each removal
    // moves every row after it.
    constexpr int MaxBlockRemovals = 64;
    {
        Private::Quiet guard(d);
        if (runs <= MaxBlockRemovals) {
            for (int last = n - 1; last >= 0;) {
                if (!d->selected[std::size_t(last)]) {
                    --last;
                    continue;
                }
                int first = last;
                while (first > 0 && d->selected[std::size_t(first) - 1])
                    --first;
                d->model->remove(first, last - first + 1);
                last = first - 1;
            }
        } else {
            QStringList kept;
            kept.reserve(n);
            for (int i = 0; i < n; ++i)
                if (!d->selected[std::size_t(i)])
                    kept.append(d->model->texts().at(i));
            d->model->reset(std::move(kept));
        }
    }
    d->selected.assign(std::size_t(d->model->texts().size()), 0);
    // The removed rows took their view selection with them, and a reset
    // takes all of it; but after block removals the view may still select
    // rows whose flags were cleared since it was last brought in line.
    const bool viewMaySelect = d->selectionStale && runs <= MaxBlockRemovals;
    d->selectionStale = false;
    if (viewMaySelect)
        d->markSelectionStale(this);
    d->current = current;
    d->setViewCurrent(this);
    d->check(this, Private::Whole);
    return before - ListCount();
}

QStringList ListBox::items() const
{
    const QStringList &rows = d->model->texts();
    if (d->hidden() == 0)
        return rows;
    const int shown = d->stageAt + d->stageShown;
    QStringList texts = rows.first(shown);
    texts.append(rows.sliced(shown + d->hidden()));
    return texts;
}

std::vector<int> ListBox::selectedPositions() const
{
    // The rows not yet shown to readers are never selected.
    std::vector<int> positions;
    const int n = int(d->selected.size());
    const int shown = d->stageAt + d->stageShown;
    for (int i = 0; i < n; ++i)
        if (d->selected[std::size_t(i)])
            positions.push_back(i < shown ? i : i - d->hidden());
    return positions;
}

QRect ListBox::itemRect(int index) const
{
    if (index < 0 || index >= ListCount())
        return QRect();
    return visualRect(d->model->index(d->toRow(index), 0));
}

void ListBox::scrollToItem(int index)
{
    if (index >= 0 && index < ListCount())
        scrollTo(d->model->index(d->toRow(index), 0));
}

const QListView &ListBox::view() const
{
    d->flush(const_cast<ListBox *>(this));
    return *this;
}

// Each user event handler first brings the view in line with the flags, so
// that the toolkit's selection rules start from what the user sees, and emits
// one Click afterwards if the event changed the selection or the current entry.

void ListBox::mousePressEvent(QMouseEvent *event)
{
    d->beginUserAction(this);
    QListView::mousePressEvent(event);
    d->endUserAction(this);
}

void ListBox::mouseReleaseEvent(QMouseEvent *event)
{
    d->beginUserAction(this);
    QListView::mouseReleaseEvent(event);
    d->endUserAction(this);
}

void ListBox::mouseMoveEvent(QMouseEvent *event)
{
    d->beginUserAction(this);
    QListView::mouseMoveEvent(event);
    d->endUserAction(this);
}

void ListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base may treat the event as a press (and call mousePressEvent,
    // which reports its own Click); the counter makes sure only one goes out.
    d->beginUserAction(this);
    QListView::mouseDoubleClickEvent(event);
    d->endUserAction(this);
    if (indexAt(event->position().toPoint()).isValid())
        emit DblClick();
}

void ListBox::keyPressEvent(QKeyEvent *event)
{
    d->beginUserAction(this);
    if (event == QKeySequence::SelectAll) {
        // What the base does (every item selected, the current entry left
        // alone), without its range-by-range comparison with the old
        // selection, which takes seconds when thousands of items are
        // selected apart from one another.
        event->accept();
        if (std::find(d->selected.cbegin(), d->selected.cend(), 0) != d->selected.cend()) {
            std::fill(d->selected.begin(), d->selected.end(), 1);
            ++d->userChanges;
            d->selectionStale = true;
            d->flush(this);
        }
    } else {
        QListView::keyPressEvent(event);
    }
    d->endUserAction(this);
}

void ListBox::focusInEvent(QFocusEvent *event)
{
    // The base makes the first row current when a list without a current
    // entry gains the focus; a list box has no current entry until the user
    // or the code makes one.
    d->flush(this);
    {
        Private::Quiet guard(d);
        QListView::focusInEvent(event);
        if (d->current == -1 && currentIndex().isValid())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    d->check(this, Private::Whole);
}

void ListBox::paintEvent(QPaintEvent *event)
{
    d->flush(this, true);
    QListView::paintEvent(event);

    // A list that has the focus but no current entry still shows the focus,
    // as list boxes do (see focusCueRect). No entry becomes current.
    if (d->current != -1 || !hasFocus())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = focusCueRect();
    if (!event->region().intersects(option.rect))
        return;
    const QModelIndex first = d->model->index(0, 0);
    if (first.isValid() && option.rect == visualRect(first)) {
        option.index = first;
        if (selectionModel()->isSelected(first))
            option.state |= QStyle::State_Selected;
    }
    QPainter painter(viewport());
    ListBoxDelegate::paintFocusFrame(&painter, option);
}

// The first row, where the first arrow key goes; one row high at the top of
// an empty list; the whole list while the first row is out of view.
QRect ListBox::focusCueRect() const
{
    const QModelIndex first = d->model->index(0, 0);
    QRect rect;
    if (first.isValid()) {
        rect = visualRect(first);
    } else {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral(" ");
        rect = QRect(0, 0, viewport()->width(),
                     style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
    }
    return rect.intersects(viewport()->rect()) ? rect : viewport()->rect();
}

void ListBox::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The focus cue may move from the first row to the whole list and back;
    // a frame around the list must not scroll with the rows.
    if (d->current == -1 && hasFocus())
        viewport()->update();
}

void ListBox::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // Every row has the same size (uniformItemSizes), so a new text moves
    // nothing: QListView's own handler would lay out every row again, which
    // on a full list takes milliseconds. The base repaints the row.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void ListBox::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&ListBox::Click) && d->clickReceivers >= 0)
        ++d->clickReceivers;
    QListView::connectNotify(signal);
}

void ListBox::disconnectNotify(const QMetaMethod &signal)
{
    if (!signal.isValid())
        d->clickReceivers = -1; // some or all signals went at once
    else if (signal == QMetaMethod::fromSignal(&ListBox::Click) && d->clickReceivers > 0)
        --d->clickReceivers;
    QListView::disconnectNotify(signal);
}

QModelIndexList ListBox::selectedIndexes() const
{
    d->flush(const_cast<ListBox *>(this));
    return QListView::selectedIndexes();
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // A plain press on an item that is already selected selects it alone at
    // once. The base would wait for the release (to allow dragging the whole
    // selection, which a list box does not do), so that one click would
    // change the current entry and the selection in two steps.
    if (event && event->type() == QEvent::MouseButtonPress && index.isValid()) {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !(mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            return QItemSelectionModel::ClearAndSelect;
    }
    return QListView::selectionCommand(index, event);
}
