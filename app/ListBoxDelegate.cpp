#include "app/ListBoxDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace {

QStaticText prepared(const QString &text, const QFont &font)
{
    QStaticText t(text);
    t.setTextFormat(Qt::PlainText);
    t.setTextWidth(-1);
    t.prepare(QTransform(), font);
    return t;
}

} // namespace

void ListBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QStyleOptionViewItem opt = option;
    opt.index = index;
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect room = opt.rect.adjusted(margin, 0, -margin, 0);
        const QStaticText &laid = layoutOf(text, room.width(), opt);
        const qreal top = room.top() + (room.height() - laid.size().height()) / 2;
        painter->drawStaticText(QPointF(room.left(), top), laid);
    }
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

// The text as laid out for the font, cut with an ellipsis where it is wider
// than the room, as the style would cut it.
const QStaticText &ListBoxDelegate::layoutOf(const QString &text, int width, const QStyleOptionViewItem &opt) const
{
    // Only visible items are painted: a small cache serves every paint.
    constexpr qsizetype MaxKept = 2048;
    if (opt.font != m_font || m_laid.size() > MaxKept) {
        m_laid.clear();
        m_font = opt.font;
    }
    auto it = m_laid.find(text);
    if (it == m_laid.end())
        it = m_laid.insert(text, Laid{prepared(text, opt.font), -1, QStaticText()});
    if (it->full.size().width() <= width)
        return it->full;
    if (it->elidedFor != width) {
        it->elided = prepared(opt.fontMetrics.elidedText(text, Qt::ElideRight, width), opt.font);
        it->elidedFor = width;
    }
    return it->elided;
}
