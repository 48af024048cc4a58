#include "app/ListBoxDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

QStaticText prepared(const QString &text, const QFont &font)
{
    QStaticText t(text);
    t.setTextFormat(Qt::PlainText);
    t.setTextWidth(-1);
    t.prepare(QTransform(), font);
    return t;
}

QPalette::ColorGroup colorGroup(QStyle::State state)
{
    if (!(state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

} // namespace

qsizetype ListBoxDelegate::keptChars(int width)
{
    // No character that shows is narrower than a pixel, so a row never needs
    // more characters than it has pixels; the floor leaves room for rows
    // that scroll sideways and for runs of marks that take no width.
    constexpr qsizetype MinKept = 512;
    return std::max<qsizetype>(MinKept, width);
}

QString ListBoxDelegate::drawnText(const QString &text, int width)
{
    qsizetype kept = keptChars(width);
    if (text.size() <= kept)
        return text;
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    // The ellipsis shows that the text goes on, as eliding would show it.
    return text.first(kept) + QChar(0x2026);
}

void ListBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QStyleOptionViewItem opt = option;
    opt.index = index;
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const QPalette::ColorGroup group = colorGroup(opt.state);
    const bool selected = opt.state & QStyle::State_Selected;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect room = opt.rect.adjusted(margin, 0, -margin, 0);
        const QStaticText &laid = layoutOf(drawnText(text, room.width()), room.width(), opt);
        const qreal top = room.top() + (room.height() - laid.size().height()) / 2;
        painter->drawStaticText(QPointF(room.left(), top), laid);
    }
    if (opt.state & QStyle::State_HasFocus)
        paintFocusFrame(painter, opt);
    painter->restore();
}

void ListBoxDelegate::paintFocusFrame(QPainter *painter, const QStyleOptionViewItem &option)
{
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    // Drawn whatever moved the focus, as list boxes draw it.
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    focus.backgroundColor = option.palette.color(
        colorGroup(option.state), option.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
}

QSize ListBoxDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The base measures the whole text; the view asks for the size of its
    // last row as that of every row.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    opt.text = drawnText(opt.text, widget ? widget->width() : 0);
    QStyle *style = widget ? widget->style() : QApplication::style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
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
