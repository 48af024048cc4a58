/*
 * Keeps the rows as one string list and wraps each change to the set of rows in the begin and end
 * calls by which attached views follow it; a changed text is announced after the write, through
 * dataChanged.
 */
#include "app/ListBoxModel.h"

int ListBoxModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_texts.size());
}

// The base checks the row through two virtual calls; the view's layout asks
// for every row's index twice.
QModelIndex ListBoxModel::index(int row, int column, const QModelIndex &parent) const
{
    return row >= 0 && row < m_texts.size() && column == 0 && !parent.isValid() ? createIndex(row, 0) : QModelIndex();
}

QVariant ListBoxModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_texts.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_texts.at(index.row());
    return QVariant();
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void ListBoxModel::reset(QStringList rows)
{
    beginResetModel();
    m_texts = std::move(rows);
    endResetModel();
}

void ListBoxModel::insert(int row, const QStringList &rows)
{
    // The last row is inclusive: 3 rows inserted at 2 are announced as 2 to 4.
    beginInsertRows(QModelIndex(), row, row + int(rows.size()) - 1);
    if (rows.size() == 1) {
        m_texts.insert(row, rows.first());
    } else {
        // Building one new list copies the tail once, instead of shifting it for each added row.
        QStringList joined;
        joined.reserve(m_texts.size() + rows.size());
        joined.append(m_texts.first(row));
        joined.append(rows);
        joined.append(m_texts.sliced(row));
        m_texts = std::move(joined);
    }
    endInsertRows();
}

void ListBoxModel::remove(int first, int count)
{
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    m_texts.remove(first, count);
    endRemoveRows();
}

void ListBoxModel::setText(int row, const QString &text)
{
    if (m_texts.at(row) == text)
        return;
    m_texts[row] = text;
    const QModelIndex at = index(row, 0);
    // Both roles are named because data() answers either with this text.
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}
