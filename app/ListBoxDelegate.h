#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// Paints a ListBox row as the style paints a plain text item (the panel that
// shows the selection, the text, the focus frame), but keeps each text's
// laid-out form between paints: the standard delegate lays every visible text
// out again, several times, at every paint, which costs most of a repaint.
//
// A row shows a text's start only, so only that much is laid out: however
// long an item's text, drawing and measuring its row handle at most
// keptChars() characters of it. The item itself keeps its whole text.
class ListBoxDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The focus frame of a row (option.rect), as paint() draws it on the
    // current row of a list that has the focus.
    static void paintFocusFrame(QPainter *painter, const QStyleOptionViewItem &option);

    // How many characters of a text a row of that width draws at most.
    static qsizetype keptChars(int width);
    // The text as a row of that width draws it before eliding: the text
    // itself, or its first keptChars(width) characters and an ellipsis.
    static QString drawnText(const QString &text, int width);

private:
    struct Laid {
        QStaticText full;
        int elidedFor = -1; // the width that `elided` was made for
        QStaticText elided;
    };

    const QStaticText &layoutOf(const QString &text, int width, const QStyleOptionViewItem &opt) const;

    mutable QHash<QString, Laid> m_laid;
    mutable QFont m_font;
};
