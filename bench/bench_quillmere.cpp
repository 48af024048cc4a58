// Benchmarks of the editor's actions on the real window, on a typical and a
// large Search.ini, with QSettings and a plain read of the file's bytes as
// the peers to compare against.
//
//   bench_quillmere [benchmark flags]      runs the benchmarks
//   bench_quillmere --write-fixtures DIR   writes DIR/T/Search.ini, DIR/L/Search.ini
//   bench_quillmere --peak-rss PATH        opens PATH in a window, prints ru_maxrss
//
// Every timed action ends when the event loop has nothing left to do for it
// (posted layouts and repaints included). Each iteration first puts the
// window and the file back into the same state, with the timer paused.

#include "bench/gen_searchini.h"

#include "app/ListBox.h"
#include "app/formMain.h"
#include "searchlist/SearchList.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Workload {
    const char *tag;
    bench::WorkloadShape shape;
    bench::Generated gen;
    QString path;     // the file every window action reads
    QString savePath; // a copy that "保存" rewrites
    QString peerPath; // a copy that the QSettings write rewrites
    std::unique_ptr<formMain> window;
};

Workload g_typical{"T", bench::Typical, {}, {}, {}, {}, {}};
Workload g_large{"L", bench::Large, {}, {}, {}, {}, {}};

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Moves the file's modification time on by a whole second, so that every
// reader that keeps a parsed form keyed on the stamp (the editor's profile
// layer and QSettings alike) has to read the file again.
void bumpStamp(const QString &path)
{
    static std::time_t next = std::time(nullptr) + 10;
    const struct timespec times[2] = {{next, 0}, {next, 0}};
    ++next;
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Runs what the last action left for the event loop: delayed item layouts,
// update requests and the painting they cause (see QT_QPA_UPDATE_IDLE_TIME
// in main).
void settle()
{
    // One pass can post work for the next: a list's delayed layout, then the
    // update request of its viewport. Passes with nothing to do cost
    // microseconds.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::processEvents();
}

formMain &windowFor(Workload &w)
{
    if (!w.window) {
        w.window = std::make_unique<formMain>();
        w.window->show();
        if (!QTest::qWaitForWindowExposed(w.window.get()))
            std::fprintf(stderr, "window not exposed\n");
        settle();
    }
    return *w.window;
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintCounter() override { m_widget->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    QWidget *m_widget;
};

// "開く" up to the moment the window shows the loaded lists: the click, then
// what the event loop does for it, which includes painting the changed lists.
// A repaint is forced only when that painted nothing; forcing one in any case
// would paint the window twice, which the event loop never does.
// Returns whether the repaint had to be forced.
bool openFile(formMain &win, const QString &path)
{
    const PaintCounter counter(win.lstList->viewport());
    win.txtFile->setText(path);
    win.cmdOpen->click();
    settle();
    if (counter.paints > 0)
        return false;
    win.repaint();
    return true;
}

// Leaves a list without current entry and without selection. The current
// entry goes first, so that each deselection's Click finds none and stops.
void resetList(ListBox *list)
{
    list->setListIndex(-1);
    for (int p : list->selectedPositions())
        list->setSelected(p, false);
}

QPoint itemCenter(ListBox *list, int row)
{
    return list->itemRect(row).center();
}

void clickItem(ListBox *list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, itemCenter(list, row));
}

// The events a real double-click delivers. QTest::mouseDClick on a widget
// sends the double-click event alone, which an item view takes for a press
// only while it remembers no earlier press on that item.
void doubleClickItem(ListBox *list, int row)
{
    const QPoint at = itemCenter(list, row);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

bool loadedAsGenerated(formMain &win, const Workload &w)
{
    return win.lstList->items() == w.gen.searchList && win.lstEngine->items() == w.gen.engines
        && win.lstGroup->items() == w.gen.groups;
}

// Opens the workload's file in its window, checks that it loaded whole, and
// says why not through the benchmark state.
formMain *prepared(benchmark::State &state, Workload &w, const QString &path)
{
    formMain &win = windowFor(w);
    openFile(win, path);
    if (!loadedAsGenerated(win, w)) {
        state.SkipWithError("the window did not load the generated file as generated");
        return nullptr;
    }
    return &win;
}

// ---- the window -----------------------------------------------------------

void BM_Open(benchmark::State &state, Workload *w)
{
    formMain *win = prepared(state, *w, w->path);
    if (!win)
        return;
    int forced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bumpStamp(w->path);
        settle();
        state.ResumeTiming();
        if (openFile(*win, w->path))
            ++forced;
    }
    state.counters["forced_repaints"] = double(forced);
    if (!loadedAsGenerated(*win, *w))
        state.SkipWithError("open did not fill the lists");
}

void BM_Save(benchmark::State &state, Workload *w)
{
    if (!writeBytes(w->savePath, w->gen.bytes)) {
        state.SkipWithError("cannot write the save copy");
        return;
    }
    formMain *win = prepared(state, *w, w->savePath);
    if (!win)
        return;
    // A save that would change no byte leaves the file alone, so each
    // iteration edits the first entry first: every save rewrites the file.
    const QString first = w->gen.searchList.first();
    const QString edited = first + QStringLiteral(" (改)");
    bool toggle = false;
    for (auto _ : state) {
        state.PauseTiming();
        toggle = !toggle;
        win->lstList->setList(0, toggle ? edited : first);
        settle();
        state.ResumeTiming();
        win->cmdSave->click();
        settle();
    }
    QFile f(w->savePath);
    const QByteArray expected = QByteArray("ListCount=") + QByteArray::number(w->shape.entries) + "\r\n";
    if (!f.open(QIODevice::ReadOnly) || !f.readAll().contains(expected))
        state.SkipWithError("the saved file lacks the search list");
}

enum class Pick { Engine, Group, Entry };

void BM_Click(benchmark::State &state, Workload *w, Pick pick)
{
    formMain *win = prepared(state, *w, w->path);
    if (!win)
        return;
    ListBox *list = pick == Pick::Engine ? win->lstEngine : pick == Pick::Group ? win->lstGroup : win->lstList;
    // The engine is one whose name holds 0x5C trail bytes; the entry names an engine.
    const int row = pick == Pick::Group ? 0 : 2;
    for (auto _ : state) {
        state.PauseTiming();
        resetList(list);
        win->txtMessage->clear();
        settle();
        state.ResumeTiming();
        clickItem(list, row);
        settle();
    }
    const QString shown = win->txtMessage->text();
    const bool ok = list->ListIndex() == row
        && (pick == Pick::Engine      ? shown.contains(QStringLiteral("検索文字列"))
                : pick == Pick::Group ? !shown.isEmpty()
                                      : shown == QStringLiteral("[検索エンジン] ") + w->gen.searchList.at(row));
    if (!ok)
        state.SkipWithError(qPrintable(QStringLiteral("the click showed \"%1\"").arg(shown)));
}

// A double-click on the first entry, which names the last engine. With
// engineCurrent the engine list holds a current entry beforehand (the user
// clicked an engine earlier), so every write of the search runs the engine
// list's full click.
void BM_DblClickLocate(benchmark::State &state, Workload *w, bool engineCurrent)
{
    formMain *win = prepared(state, *w, w->path);
    if (!win)
        return;
    const int last = w->shape.engines - 1;
    for (auto _ : state) {
        state.PauseTiming();
        resetList(win->lstEngine);
        if (engineCurrent)
            win->lstEngine->setListIndex(0);
        resetList(win->lstList);
        settle();
        state.ResumeTiming();
        doubleClickItem(win->lstList, 0);
        settle();
    }
    if (win->lstEngine->ListIndex() != last || !win->lstEngine->Selected(last)
        || win->lstEngine->selectedPositions().size() != 1)
        state.SkipWithError("the double-click did not locate the last engine");
}

// Inserts the first `count` engines (all of them, when there are fewer), all
// selected, in front of the middle entry. The search list is cut at the end
// beforehand where needed, so that the whole block fits below 32767 entries.
void BM_InsertEngines(benchmark::State &state, Workload *w, int count)
{
    formMain *win = prepared(state, *w, w->path);
    if (!win)
        return;
    const int n = std::min(count, w->shape.engines);
    const int room = searchlist::MaxEntries - n;
    const QStringList base = w->gen.searchList.mid(0, std::min<qsizetype>(w->gen.searchList.size(), room));
    const int at = int(base.size() / 2);
    state.counters["inserted"] = n;
    for (auto _ : state) {
        state.PauseTiming();
        win->lstList->setItems(base);
        resetList(win->lstList);
        win->lstList->setListIndex(at);
        resetList(win->lstEngine);
        for (int i = 0; i < n; ++i)
            win->lstEngine->setSelected(i, true);
        win->lstEngine->setListIndex(0);
        settle();
        state.ResumeTiming();
        win->cmdInsertEngine->click();
        settle();
    }
    const bool ok = win->lstList->ListCount() == base.size() + n && win->lstList->List(at) == w->gen.engines.first()
        && win->lstList->List(at + n - 1) == w->gen.engines.at(n - 1)
        && win->lstList->selectedPositions().size() == std::size_t(n) && win->lstList->Selected(at);
    if (!ok)
        state.SkipWithError("the engines were not inserted as one selected block");
}

void BM_DeleteAll(benchmark::State &state, Workload *w)
{
    formMain *win = prepared(state, *w, w->path);
    if (!win)
        return;
    const int count = int(w->gen.searchList.size());
    state.counters["deleted"] = count;
    for (auto _ : state) {
        state.PauseTiming();
        if (win->lstList->ListCount() != count)
            win->lstList->setItems(w->gen.searchList);
        resetList(win->lstList);
        for (int i = 0; i < count; ++i)
            win->lstList->setSelected(i, true);
        win->lstList->setListIndex(0); // enables "削除"
        settle();
        state.ResumeTiming();
        win->cmdDelete->click();
        settle();
    }
    if (win->lstList->ListCount() != 0)
        state.SkipWithError("the selected entries were not all deleted");
}

void BM_MoveUp(benchmark::State &state, Workload *w)
{
    formMain *win = prepared(state, *w, w->path);
    if (!win)
        return;
    const int k = 5;
    const QString above = w->gen.searchList.at(k - 1);
    const QString moved = w->gen.searchList.at(k);
    for (auto _ : state) {
        state.PauseTiming();
        win->lstList->setList(k - 1, above);
        win->lstList->setList(k, moved);
        resetList(win->lstList);
        win->lstList->setListIndex(k);
        win->lstList->setSelected(k, true); // as a click on the entry leaves it; enables "↑"
        settle();
        state.ResumeTiming();
        win->cmdUp->click();
        settle();
    }
    if (win->lstList->ListIndex() != k - 1 || win->lstList->List(k - 1) != moved || win->lstList->List(k) != above
        || win->lstList->selectedPositions() != std::vector<int>{k - 1})
        state.SkipWithError("the entry did not move up");
}

// ---- the peers ------------------------------------------------------------

void BM_QSettingsRead(benchmark::State &state, Workload *w)
{
    qint64 values = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bumpStamp(w->path);
        values = 0;
        state.ResumeTiming();
        QSettings s(w->path, QSettings::IniFormat);
        const QStringList groups = s.childGroups();
        for (const QString &g : groups) {
            s.beginGroup(g);
            // allKeys, not childKeys: QSettings takes a 0x5C trail byte in a
            // section name for a group separator, and nests what follows.
            const QStringList keys = s.allKeys();
            for (const QString &k : keys) {
                QVariant v = s.value(k);
                benchmark::DoNotOptimize(v);
                ++values;
            }
            s.endGroup();
        }
    }
    state.counters["values"] = double(values);
    const qint64 expected = 2 + w->shape.entries + 3 * w->shape.engines
        + w->shape.groups * (2 + w->shape.membersPerGroup);
    state.counters["values_in_file"] = double(expected);
    if (values < expected * 9 / 10)
        state.SkipWithError("QSettings read fewer values than the file holds");
}

void BM_QSettingsWrite(benchmark::State &state, Workload *w)
{
    const QString section = searchlist::SearchListSection;
    for (auto _ : state) {
        state.PauseTiming();
        if (!writeBytes(w->peerPath, w->gen.bytes)) {
            state.SkipWithError("cannot write the peer copy");
            break;
        }
        bumpStamp(w->peerPath);
        state.ResumeTiming();
        QSettings s(w->peerPath, QSettings::IniFormat);
        s.remove(section);
        s.beginGroup(section);
        s.setValue(QStringLiteral("ListCount"), int(w->gen.searchList.size()));
        for (qsizetype i = 0; i < w->gen.searchList.size(); ++i)
            s.setValue(searchlist::numberedKey(std::int32_t(i + 1)), w->gen.searchList.at(i));
        s.endGroup();
        s.sync();
        if (s.status() != QSettings::NoError)
            state.SkipWithError("QSettings could not write");
    }
}

void BM_ReadBytes(benchmark::State &state, Workload *w)
{
    for (auto _ : state) {
        QFile f(w->path);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the file");
            break;
        }
        QByteArray bytes = f.readAll();
        benchmark::DoNotOptimize(bytes);
    }
}

// ---- registration ---------------------------------------------------------

template <class Fn>
void add(const std::string &name, Workload &w, Fn fn, int fixedIterations = 0)
{
    auto *b = benchmark::RegisterBenchmark((name + "/" + w.tag).c_str(),
                                           [fn, &w](benchmark::State &state) { fn(state, &w); });
    b->UseRealTime()->Unit(benchmark::kMillisecond);
    if (fixedIterations > 0)
        b->Iterations(fixedIterations);
}

void registerAll()
{
    for (Workload *w : {&g_typical, &g_large}) {
        const bool large = w == &g_large;
        add("Open", *w, BM_Open, large ? 10 : 0);
        add("Save", *w, BM_Save, large ? 10 : 0);
        add("ClickEngine", *w, [](benchmark::State &s, Workload *x) { BM_Click(s, x, Pick::Engine); });
        add("ClickGroup", *w, [](benchmark::State &s, Workload *x) { BM_Click(s, x, Pick::Group); });
        add("ClickEntry", *w, [](benchmark::State &s, Workload *x) { BM_Click(s, x, Pick::Entry); });
        add("DblClickLocate", *w, [](benchmark::State &s, Workload *x) { BM_DblClickLocate(s, x, false); });
        add("DblClickLocateEngineCurrent", *w, [](benchmark::State &s, Workload *x) { BM_DblClickLocate(s, x, true); });
        // Fixed counts where restoring the state costs far more than the action.
        add(
            "Insert100Engines", *w, [](benchmark::State &s, Workload *x) { BM_InsertEngines(s, x, 100); },
            large ? 20 : 0);
        add(
            "InsertAllEngines", *w, [](benchmark::State &s, Workload *x) { BM_InsertEngines(s, x, 3000); },
            large ? 20 : 0);
        add("DeleteAllSelected", *w, BM_DeleteAll, large ? 20 : 0);
        add("MoveUp", *w, BM_MoveUp);
        add("QSettingsRead", *w, BM_QSettingsRead);
        add("QSettingsWrite", *w, BM_QSettingsWrite, large ? 10 : 0);
        add("ReadBytes", *w, BM_ReadBytes);
    }
}

bool setUpWorkload(Workload &w, const QString &root)
{
    w.gen = bench::generateSearchIni(w.shape);
    const QString dir = root + QLatin1Char('/') + QLatin1String(w.tag);
    w.path = dir + QStringLiteral("/Search.ini");
    w.savePath = dir + QStringLiteral("/save/Search.ini");
    w.peerPath = dir + QStringLiteral("/qsettings/Search.ini");
    return writeBytes(w.path, w.gen.bytes);
}

long maxRssKb()
{
    struct rusage u;
    std::memset(&u, 0, sizeof u);
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int peakRss(const QString &path)
{
    const long before = maxRssKb();
    formMain win;
    win.show();
    if (!QTest::qWaitForWindowExposed(&win))
        std::fprintf(stderr, "window not exposed\n");
    settle();
    const long shown = maxRssKb();
    openFile(win, path);
    std::printf("entries=%d engines=%d groups=%d\n", win.lstList->ListCount(), win.lstEngine->ListCount(),
                win.lstGroup->ListCount());
    std::printf("peak_rss_kb_start=%ld peak_rss_kb_window=%ld peak_rss_kb_opened=%ld\n", before, shown, maxRssKb());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    // A window's update request otherwise waits for a 5 ms frame timer, so
    // the painting an action causes would fall outside settle(). With 0 the
    // paint runs at once: the timings hold the work, not the frame pacing.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QApplication app(argc, argv);

    if (argc == 3 && std::strcmp(argv[1], "--peak-rss") == 0)
        return peakRss(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--write-fixtures") == 0) {
        const QString root = QString::fromLocal8Bit(argv[2]);
        for (Workload *w : {&g_typical, &g_large}) {
            if (!setUpWorkload(*w, root)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(w->path));
                return 1;
            }
            std::printf("%s %s %lld bytes\n", w->tag, qPrintable(w->path), static_cast<long long>(w->gen.bytes.size()));
        }
        return 0;
    }

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    for (Workload *w : {&g_typical, &g_large}) {
        if (!setUpWorkload(*w, dir.path())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(w->path));
            return 1;
        }
        benchmark::AddCustomContext(std::string("file_bytes_") + w->tag, std::to_string(w->gen.bytes.size()));
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_typical.window.reset();
    g_large.window.reset();
    return 0;
}
