#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The texts of a ListBox, one row each. Only ListBox changes them, each change
// in one step however many rows it touches: a QListWidget would make, and
// later destroy, one item object per row.
class ListBoxModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const QStringList &texts() const { return m_texts; }

    // Replaces every row (a model reset).
    void reset(QStringList rows);
    // Inserts rows in front of row (0 .. rowCount()); rows must not be empty.
    void insert(int row, const QStringList &rows);
    // Removes count rows (count > 0) from first on.
    void remove(int first, int count);
    // Replaces one row's text; a text equal to the old one changes nothing
    // and is not reported.
    void setText(int row, const QString &text);

private:
    QStringList m_texts;
};
