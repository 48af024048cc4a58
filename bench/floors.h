#pragma once
// The floors that the window's 開く and 保存 are measured against: the work
// that opening or saving a Search.ini cannot avoid, written the direct way
// for exactly the files the generator makes, without the generality of the
// profile operations (no UTF-16, no duplicate-section rules, byte-level
// matching of brackets and equals signs).

#include <QByteArray>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QStringListModel>
#include <QWidget>

#include <array>

class formMain;

namespace bench::floors {

// The three lists that opening a file shows.
struct Lists {
    QStringList searchList;
    QStringList engines;
    QStringList groups;
};

// The file's bytes, read with one read of its size and one more that finds
// the end; false when it cannot be read.
bool readFile(const QString &path, QByteArray &bytes);

// Picks the lists out of the bytes: the first section named Search-List
// (ASCII case ignored) gives ListCount and its numbered keys, every other
// section goes into the group list when its Group is above 0 and into the
// engine list otherwise. Texts are decoded from code page 932.
Lists parseLists(const QByteArray &bytes);

// The file's bytes with the entry lines of its Search-List replaced by
// ListCount and one numbered key per entry, in the file's line ending.
QByteArray withSearchList(const QByteArray &bytes, const QStringList &entries);

// Writes bytes to a new file beside path, syncs its data and renames it over
// path. Returns an empty text, or what failed and the system's reason.
QString replaceFile(const QString &path, const QByteArray &bytes);

// Three plain list views over string models, with uniform item sizes, placed
// where the window's three lists stand, in a window of the same size, flags
// and font.
class ListsWindow : public QWidget {
public:
    explicit ListsWindow(const formMain &like);

    void setLists(const Lists &lists);
    Lists shown() const;
    QListView *searchListView() const { return m_views[0]; }

private:
    std::array<QStringListModel, 3> m_models;
    std::array<QListView *, 3> m_views{};
};

} // namespace bench::floors
