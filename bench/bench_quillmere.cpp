// Benchmarks of the editor's actions on the real window, on a typical and a
// large Search.ini, with QSettings, a plain read of the file's bytes and the
// floors of opening and saving (bench/floors.h) as the peers to compare
// against; the start-up of the editor against that of a bare window; the
// section-name list of files with 1, 2, 4 and 8 times the sections of L.
//
//   bench_quillmere [benchmark flags]      runs the benchmarks
//   bench_quillmere --write-fixtures DIR   writes DIR/T/Search.ini, DIR/L/Search.ini,
//                                          DIR/L8/Search.ini (8 times the sections of L),
//                                          DIR/Huge/Search.ini (one entry of 10 MB)
//   bench_quillmere --peak-rss PATH [N]    opens PATH N times (default 1) in one window,
//                                          the file's stamp moved on before each re-open,
//                                          and prints ru_maxrss
//
// Every timed action ends when the event loop has nothing left to do for it
// (posted layouts and repaints included). Each iteration first puts the
// window and the file back into the same state, with the timer paused.

#include "bench/floors.h"
#include "bench/gen_searchini.h"

#include "app/ListBox.h"
#include "app/formMain.h"
#include "profile/IniFile.h"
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
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
    QString path;          // the file every window action reads
    QString savePath;      // a copy that "保存" rewrites
    QString peerPath;      // a copy that the QSettings write rewrites
    QString floorSavePath; // a copy that the floor of saving rewrites
    std::unique_ptr<formMain> window;
    std::unique_ptr<bench::floors::ListsWindow> floorWindow;
};

Workload g_typical{"T", bench::Typical, {}, {}, {}, {}, {}, {}, {}};
Workload g_large{"L", bench::Large, {}, {}, {}, {}, {}, {}, {}};

// Files with 1, 2, 4 and 8 times the sections of L, for the section-name list.
struct SectionsFile {
    int factor;
    QString path;
};
std::vector<SectionsFile> g_sectionFiles;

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

// ---- the floors ------------------------------------------------------------

bench::floors::ListsWindow &floorWindowFor(Workload &w)
{
    if (!w.floorWindow) {
        w.floorWindow = std::make_unique<bench::floors::ListsWindow>(windowFor(w));
        w.floorWindow->show();
        if (!QTest::qWaitForWindowExposed(w.floorWindow.get()))
            std::fprintf(stderr, "floor window not exposed\n");
        settle();
    }
    return *w.floorWindow;
}

// What 開く cannot avoid: the bytes read, the lists picked out of them and
// decoded, three list views filled and painted, ended as openFile ends.
void BM_FloorOpen(benchmark::State &state, Workload *w)
{
    bench::floors::ListsWindow &win = floorWindowFor(*w);
    int forced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        settle();
        state.ResumeTiming();
        const PaintCounter counter(win.searchListView()->viewport());
        QByteArray bytes;
        if (!bench::floors::readFile(w->path, bytes)) {
            state.SkipWithError("cannot read the file");
            return;
        }
        win.setLists(bench::floors::parseLists(bytes));
        settle();
        if (counter.paints == 0) {
            win.repaint();
            ++forced;
        }
    }
    state.counters["forced_repaints"] = double(forced);
    const bench::floors::Lists shown = win.shown();
    if (shown.searchList != w->gen.searchList || shown.engines != w->gen.engines || shown.groups != w->gen.groups)
        state.SkipWithError("the floor did not read the generated lists");
}

// What 保存 cannot avoid: the new bytes built from the bytes that opening the
// file left in memory and the edited list, written to a new file beside the
// old one, synced and renamed over it. Each iteration edits the first entry,
// as BM_Save does.
void BM_FloorSave(benchmark::State &state, Workload *w)
{
    QByteArray held;
    if (!writeBytes(w->floorSavePath, w->gen.bytes) || !bench::floors::readFile(w->floorSavePath, held)) {
        state.SkipWithError("cannot write the floor's save copy");
        return;
    }
    QStringList entries = w->gen.searchList;
    const QString first = entries.first();
    const QString edited = first + QStringLiteral(" (改)");
    bool toggle = false;
    for (auto _ : state) {
        state.PauseTiming();
        toggle = !toggle;
        entries[0] = toggle ? edited : first;
        state.ResumeTiming();
        const QString failed = bench::floors::replaceFile(w->floorSavePath,
                                                          bench::floors::withSearchList(held, entries));
        if (!failed.isEmpty()) {
            state.SkipWithError(qPrintable(failed));
            return;
        }
    }
    // The list as generated must give back the generated file, byte for byte,
    // as the window's save of an unchanged list does.
    if (bench::floors::withSearchList(held, w->gen.searchList) != w->gen.bytes)
        state.SkipWithError("the floor's bytes for the unchanged list differ from the file");
}

// ---- the section-name list ------------------------------------------------

// GetSectionNames of a file that has not changed since the first call, so
// that the time is that of building and returning the list, not of parsing.
void BM_SectionNames(benchmark::State &state, const SectionsFile *file)
{
    const int sections = bench::sectionCount(bench::largeTimes(file->factor));
    profile::IniFile ini;
    ini.setFileName(file->path);
    QString names = ini.GetSectionNames();
    for (auto _ : state) {
        names = ini.GetSectionNames();
        benchmark::DoNotOptimize(names);
    }
    state.counters["sections"] = sections;
    if (names.count(QChar(0)) + 1 != sections)
        state.SkipWithError("GetSectionNames did not list every section");
}

// ---- start-up --------------------------------------------------------------

struct Start {
    double ms = 0;       // from just before the spawn to the end of the first paint
    QByteArray identity; // the window's flags and size, as the child printed them
    QString error;
};

// The environment of the benchmark without its update idle time, so that a
// child paints on the frame timer that users have.
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "QT_QPA_UPDATE_IDLE_TIME=", 24) != 0)
            env.emplace_back(*e);
    }
    return env;
}

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts program, which ends itself at its window's first paint (see
// bench/startup_probe.h), and reads what it printed.
Start startOnce(const char *program, const std::vector<std::string> &env)
{
    Start result;
    std::vector<char *> envp;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(program), nullptr};

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.error = QStringLiteral("pipe2 failed");
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = 0;
    const long long spawned = monotonicNs();
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        result.error = QStringLiteral("cannot start %1: %2")
                           .arg(QString::fromLocal8Bit(program), QString::fromLocal8Bit(std::strerror(rc)));
        return result;
    }

    QByteArray out;
    const long long deadline = spawned + 30LL * 1000000000LL;
    for (;;) {
        const long long left = deadline - monotonicNs();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left / 1000000) + 1) == 0) {
            ::kill(pid, SIGKILL);
            result.error = QStringLiteral("%1 did not paint within 30 s").arg(QString::fromLocal8Bit(program));
            break;
        }
        char buffer[256];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!result.error.isEmpty())
        return result;

    const QByteArray line = out.trimmed();
    const qsizetype space = line.indexOf(' ');
    bool ok = false;
    const long long painted = line.startsWith("painted_ns=") ? line.mid(11, space - 11).toLongLong(&ok) : 0;
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.error = QStringLiteral("%1 ended without reporting its paint: \"%2\"")
                           .arg(QString::fromLocal8Bit(program), QString::fromLocal8Bit(line));
        return result;
    }
    result.ms = double(painted - spawned) / 1e6;
    result.identity = line.mid(space + 1);
    return result;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration starts the editor and the bare window once each, in turns
// of order; the counters hold the medians of all starts and their ratio.
// The iteration time is the editor's.
void BM_StartUp(benchmark::State &state)
{
    const std::vector<std::string> env = childEnvironment();
    const char *editor = QUILLMERE_STARTUP_WINDOW;
    const char *bare = QUILLMERE_STARTUP_BARE;
    // One start of each first, so that both find their libraries in the
    // page cache.
    for (const char *program : {editor, bare}) {
        const Start warm = startOnce(program, env);
        if (!warm.error.isEmpty()) {
            state.SkipWithError(qPrintable(warm.error));
            return;
        }
    }
    std::vector<double> editorMs, bareMs;
    bool editorFirst = true;
    for (auto _ : state) {
        Start e, b;
        if (editorFirst) {
            e = startOnce(editor, env);
            b = startOnce(bare, env);
        } else {
            b = startOnce(bare, env);
            e = startOnce(editor, env);
        }
        editorFirst = !editorFirst;
        if (!e.error.isEmpty() || !b.error.isEmpty()) {
            state.SkipWithError(qPrintable(e.error.isEmpty() ? b.error : e.error));
            return;
        }
        if (e.identity != b.identity) {
            state.SkipWithError(qPrintable(QStringLiteral("the bare window is not the editor's shape: %1 against %2")
                                               .arg(QString::fromLatin1(b.identity), QString::fromLatin1(e.identity))));
            return;
        }
        editorMs.push_back(e.ms);
        bareMs.push_back(b.ms);
        state.SetIterationTime(e.ms / 1e3);
    }
    const double em = median(editorMs), bm = median(bareMs);
    state.counters["starts"] = double(editorMs.size());
    state.counters["editor_ms"] = em;
    state.counters["bare_ms"] = bm;
    state.counters["ratio"] = bm > 0 ? em / bm : 0;
}

// ---- one huge entry --------------------------------------------------------

// A search list whose second entry is a comment of 10 MB, in a window of its
// own.
constexpr qsizetype HugeBytes = 10 * 1024 * 1024;
QString g_hugePath;
std::unique_ptr<formMain> g_hugeWindow;

formMain &hugeWindow()
{
    if (!g_hugeWindow) {
        g_hugeWindow = std::make_unique<formMain>();
        g_hugeWindow->show();
        if (!QTest::qWaitForWindowExposed(g_hugeWindow.get()))
            std::fprintf(stderr, "window not exposed\n");
        settle();
    }
    return *g_hugeWindow;
}

// 開く until the window has painted the lists, the huge entry's row among
// them. Each iteration's comment starts differently, so that no paint finds
// its text laid out already.
void BM_OpenHugeEntry(benchmark::State &state)
{
    formMain &win = hugeWindow();
    bench::Generated gen;
    int variant = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gen = bench::generateHugeEntry(HugeBytes, ++variant);
        if (!writeBytes(g_hugePath, gen.bytes)) {
            state.SkipWithError("cannot write the file");
            return;
        }
        bumpStamp(g_hugePath);
        settle();
        state.ResumeTiming();
        openFile(win, g_hugePath);
    }
    state.counters["entry_chars"] = double(gen.searchList.value(1).size());
    if (win.lstList->items() != gen.searchList)
        state.SkipWithError("open did not load the huge entry whole");
}

// A click on the huge entry: the information line shows its kind and the
// start of its text.
void BM_ClickHugeEntry(benchmark::State &state)
{
    formMain &win = hugeWindow();
    const bench::Generated gen = bench::generateHugeEntry(HugeBytes);
    if (!writeBytes(g_hugePath, gen.bytes)) {
        state.SkipWithError("cannot write the file");
        return;
    }
    openFile(win, g_hugePath);
    for (auto _ : state) {
        state.PauseTiming();
        resetList(win.lstList);
        win.txtMessage->clear();
        settle();
        state.ResumeTiming();
        clickItem(win.lstList, 1);
        settle();
    }
    // The information line shows the start of a line that long, ended by "…".
    const QString line = QStringLiteral("[コメント] ") + gen.searchList.at(1);
    if (win.txtMessage->text() != line.first(65535) + QChar(0x2026))
        state.SkipWithError("the click did not show the start of the huge entry");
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
        add("FloorOpen", *w, BM_FloorOpen, large ? 10 : 0);
        add("FloorSave", *w, BM_FloorSave, large ? 10 : 0);
    }
    for (const SectionsFile &f : g_sectionFiles) {
        const std::string name = "SectionNames/" + std::to_string(f.factor) + "x";
        benchmark::RegisterBenchmark(name.c_str(), [&f](benchmark::State &state) { BM_SectionNames(state, &f); })
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
    // A few iterations: before rows drew only what they show, one took seconds.
    benchmark::RegisterBenchmark("OpenHugeEntry/10MB", BM_OpenHugeEntry)
        ->UseRealTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ClickHugeEntry/10MB", BM_ClickHugeEntry)
        ->UseRealTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    // Repetitions do not apply: one run of 61 pairs of starts gives the medians.
    benchmark::RegisterBenchmark("StartUp/pairs", BM_StartUp)
        ->UseManualTime()
        ->Iterations(61)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
}

bool setUpWorkload(Workload &w, const QString &root)
{
    w.gen = bench::generateSearchIni(w.shape);
    const QString dir = root + QLatin1Char('/') + QLatin1String(w.tag);
    w.path = dir + QStringLiteral("/Search.ini");
    w.savePath = dir + QStringLiteral("/save/Search.ini");
    w.peerPath = dir + QStringLiteral("/qsettings/Search.ini");
    w.floorSavePath = dir + QStringLiteral("/floor/Search.ini");
    return writeBytes(w.path, w.gen.bytes);
}

QString largeTimesPath(const QString &root, int factor)
{
    return root + QStringLiteral("/L%1/Search.ini").arg(factor);
}

// Writes the file of factor times the sections of L; L itself for 1.
bool writeLargeTimes(const QString &root, int factor, QString &path)
{
    if (factor == 1) {
        path = g_large.path;
        return true;
    }
    path = largeTimesPath(root, factor);
    return writeBytes(path, bench::generateSearchIni(bench::largeTimes(factor)).bytes);
}

long maxRssKb()
{
    struct rusage u;
    std::memset(&u, 0, sizeof u);
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Opens the file, then opens it again until it has been opened `opens`
// times, with the stamp moved on before each re-open so that each one reads
// the file afresh, as after a change by another program.
int peakRss(const QString &path, int opens)
{
    const long before = maxRssKb();
    formMain win;
    win.show();
    if (!QTest::qWaitForWindowExposed(&win))
        std::fprintf(stderr, "window not exposed\n");
    settle();
    const long shown = maxRssKb();
    openFile(win, path);
    const long opened = maxRssKb();
    for (int i = 1; i < opens; ++i) {
        bumpStamp(path);
        openFile(win, path);
    }
    std::printf("entries=%d engines=%d groups=%d\n", win.lstList->ListCount(), win.lstEngine->ListCount(),
                win.lstGroup->ListCount());
    std::printf("peak_rss_kb_start=%ld peak_rss_kb_window=%ld peak_rss_kb_opened=%ld opens=%d "
                "peak_rss_kb_after_opens=%ld\n",
                before, shown, opened, opens, maxRssKb());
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

    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--peak-rss") == 0)
        return peakRss(QString::fromLocal8Bit(argv[2]), argc == 4 ? std::max(1, std::atoi(argv[3])) : 1);
    if (argc == 3 && std::strcmp(argv[1], "--write-fixtures") == 0) {
        const QString root = QString::fromLocal8Bit(argv[2]);
        for (Workload *w : {&g_typical, &g_large}) {
            if (!setUpWorkload(*w, root)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(w->path));
                return 1;
            }
            std::printf("%s %s %lld bytes\n", w->tag, qPrintable(w->path), static_cast<long long>(w->gen.bytes.size()));
        }
        QString path;
        if (!writeLargeTimes(root, 8, path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("L8 %s %lld bytes\n", qPrintable(path), static_cast<long long>(QFileInfo(path).size()));
        const QString huge = root + QStringLiteral("/Huge/Search.ini");
        const QByteArray hugeBytes = bench::generateHugeEntry(HugeBytes).bytes;
        if (!writeBytes(huge, hugeBytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(huge));
            return 1;
        }
        std::printf("Huge %s %lld bytes\n", qPrintable(huge), static_cast<long long>(hugeBytes.size()));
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
    for (int factor : {1, 2, 4, 8}) {
        SectionsFile f{factor, {}};
        if (!writeLargeTimes(dir.path(), factor, f.path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.path));
            return 1;
        }
        g_sectionFiles.push_back(f);
    }
    g_hugePath = dir.path() + QStringLiteral("/Huge/Search.ini");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (Workload *w : {&g_typical, &g_large}) {
        w->floorWindow.reset();
        w->window.reset();
    }
    g_hugeWindow.reset();
    return 0;
}
