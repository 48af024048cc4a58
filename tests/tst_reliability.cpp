// What a save does where the file system, other users and other programs
// make it hard: it keeps the file what it was, and every failure is told
// with the step that failed and the system's own reason. Faults come from
// the preload library faultinject (the suite starts itself again with it
// when it is not in place), from RLIMIT_FSIZE and from small tmpfs mounts.

#include "TestUtil.h"

#include "profile/PrivateProfile.h"
#include "searchlist/SearchList.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <csignal>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace testutil;

namespace {

// Runs the suite again with the fault library preloaded when it is not; an
// AddressSanitizer build then must not insist that its runtime comes first.
const bool preloaded = [] {
    if (::dlsym(RTLD_DEFAULT, "quillmere_faultinject_loaded") || std::getenv("QUILLMERE_FAULT_REEXEC"))
        return ::dlsym(RTLD_DEFAULT, "quillmere_faultinject_loaded") != nullptr;
    QByteArray preload = QUILLMERE_FAULT_LIB;
    if (const char *old = std::getenv("LD_PRELOAD"); old && *old)
        preload += QByteArray(":") + old;
    QByteArray asan = qgetenv("ASAN_OPTIONS");
    asan += asan.isEmpty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
    ::setenv("LD_PRELOAD", preload.constData(), 1);
    ::setenv("ASAN_OPTIONS", asan.constData(), 1);
    ::setenv("QUILLMERE_FAULT_REEXEC", "1", 1);
    char **argv = nullptr;
    // The arguments as the suite was started with them.
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    QList<QByteArray> args;
    if (cmdline.open(QIODevice::ReadOnly))
        args = cmdline.readAll().split('\0');
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    argv = new char *[std::size_t(args.size()) + 1];
    for (qsizetype i = 0; i < args.size(); ++i)
        argv[i] = args[i].data();
    argv[args.size()] = nullptr;
    ::execv("/proc/self/exe", argv);
    return false;
}();

QByteArray enc(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray value(const QString &path, const char *app, const char *key)
{
    char buf[256];
    const std::uint32_t n = profile::GetPrivateProfileStringA(app, key, "<default>", buf, sizeof buf,
                                                              enc(path).constData());
    return QByteArray(buf, qsizetype(n));
}

QStringList manyEntries(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("entry number %1").arg(i);
    return out;
}

// Every name in a folder, hidden ones too.
QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct stat statOf(const QString &path)
{
    struct stat st { };
    ::stat(enc(path).constData(), &st);
    return st;
}

QByteArray xattr(const QString &path, const char *name)
{
    char buf[256];
    const ssize_t n = ::getxattr(enc(path).constData(), name, buf, sizeof buf);
    return n < 0 ? QByteArrayLiteral("<none>") : QByteArray(buf, qsizetype(n));
}

// A POSIX ACL as the kernel stores it in system.posix_acl_access: the file's
// owner rw, user nobody rw, the owning group r, mask rw, others r.
QByteArray aclWithNobody()
{
    QByteArray out;
    auto put = [&](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    put(2, 4); // version
    const quint32 none = 0xFFFFFFFFu;
    const quint32 entries[][3] = {{0x01, 6, none}, {0x02, 6, 65534}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 4, none}};
    for (const auto &e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return out;
}

// A tmpfs of its own, for faults that need a file system to be small or
// read-only; gone with the object.
class Tmpfs {
public:
    explicit Tmpfs(const QByteArray &options)
    {
        m_ok = ::mount("tmpfs", enc(m_dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~Tmpfs()
    {
        if (m_ok)
            ::umount2(enc(m_dir.path()).constData(), MNT_DETACH);
    }
    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    bool makeReadOnly()
    {
        return ::mount(nullptr, enc(m_dir.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(enc(path).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// The two differ early, so that a write cut in the middle leaves neither.
const QByteArray kOld = "[Search-List]\r\nListCount=1\r\n01=E\r\n[E]\r\nFrontURL=x\r\n";
const QByteArray kNew = "[Search-List]\r\nListCount=2\r\n01=E\r\n02=F\r\n[E]\r\nFrontURL=x\r\n";
const QStringList kNewList = {"E", "F"};

} // namespace

class tst_Reliability : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir, m_cache;
    QString path(const QString &name = QStringLiteral("Search.ini")) const { return m_dir->filePath(name); }
    // Where the user's recovery copies go while the test runs.
    QString cacheCopies() const { return m_cache->filePath(QStringLiteral("quillmere/recovery")); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void replacedRightAfterOurSave();
    void syncFailures_data();
    void syncFailures();
    void aclAndXattrsKept_data();
    void aclAndXattrsKept();
    void writtenInPlace_data();
    void writtenInPlace();
    void interruptedInPlace_data();
    void interruptedInPlace();
    void leftoverCopyNeverOverwritten();
    void longNames_data();
    void longNames();
    void refusalsTellStepAndReason_data();
    void refusalsTellStepAndReason();
    void fileSizeLimit_data();
    void fileSizeLimit();
};

void tst_Reliability::initTestCase()
{
    QVERIFY2(preloaded, "the fault library " QUILLMERE_FAULT_LIB " could not be preloaded");
    QCOMPARE(::geteuid(), uid_t(0)); // mounts, other owners and nobody children need root
}

void tst_Reliability::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_cache = std::make_unique<QTemporaryDir>();
    // Unprivileged children must reach both and may write in them.
    QVERIFY(::chmod(enc(m_dir->path()).constData(), 0777) == 0);
    QVERIFY(::chmod(enc(m_cache->path()).constData(), 0777) == 0);
    qputenv("XDG_CACHE_HOME", enc(m_cache->path()));
}

void tst_Reliability::cleanup()
{
    qunsetenv("QUILLMERE_FAULT_SYNC");
    qunsetenv("QUILLMERE_FAULT_CRASH_WRITE");
    qunsetenv("QUILLMERE_FAULT_AFTER_RENAME");
    // A folder a case made unwritable, so that it can be removed.
    ::chmod(enc(m_dir->path()).constData(), 0777);
}

void tst_Reliability::replacedRightAfterOurSave()
{
    // Another program replaces the file in the moment after our rename: what
    // the reads show and what the next write keeps is its file, not ours.
    writeFile(path(), "[s]\r\nk=1\r\n");
    const QByteArray theirs = "[s]\r\nk=theirs\r\n[o]\r\nx=1\r\n";
    writeFile(path("theirs.ini"), theirs);
    qputenv("QUILLMERE_FAULT_AFTER_RENAME", enc(path("theirs.ini")));
    QVERIFY(profile::WritePrivateProfileStringA("s", "k", "ours", enc(path()).constData()));
    QCOMPARE(readFile(path()), theirs);
    QCOMPARE(value(path(), "s", "k"), QByteArray("theirs"));
    QVERIFY(profile::WritePrivateProfileStringA("s", "j", "2", enc(path()).constData()));
    QCOMPARE(readFile(path()), QByteArray("[s]\r\nk=theirs\r\nj=2\r\n[o]\r\nx=1\r\n"));
}

void tst_Reliability::syncFailures_data()
{
    QTest::addColumn<QByteArray>("fault"); // QUILLMERE_FAULT_SYNC; "<target>", "<copy>" stand for those paths
    QTest::addColumn<bool>("hardLink");    // a second link makes the save write into the file
    QTest::addColumn<QByteArray>("after"); // the file's bytes afterwards
    QTest::addColumn<QString>("reason");   // "<copy>" stands for the recovery copy's path
    QTest::addColumn<bool>("copyLeft");

    QTest::newRow("temporary file, EIO") << QByteArray("5:file") << false << kOld
                                         << "一時ファイルをディスクに書き出せませんでした: Input/output error" << false;
    QTest::newRow("temporary file, EDQUOT")
        << QByteArray("122:file") << false << kOld
        << "一時ファイルをディスクに書き出せませんでした: Disk quota exceeded" << false;
    QTest::newRow("folder after the rename")
        << QByteArray("5:dir") << false << kNew
        << "フォルダーをディスクに書き出せませんでした: Input/output error\n"
           "ファイルは新しい内容になりましたが、電源が切れるなどすると元に戻るおそれがあります。"
        << false;
    QTest::newRow("recovery copy") << QByteArray("5:<copy>") << true << kOld
                                   << "復元用コピーを作れませんでした: Input/output error\nファイルは元のままです。"
                                   << false;
    // The old bytes are put back, but their sync fails too: the copy stays.
    QTest::newRow("file written in place")
        << QByteArray("5:<target>") << true << kOld
        << "ファイルをディスクに書き出せませんでした: Input/output error\n"
           "ファイルの内容が壊れているおそれがあります。元の内容の復元用コピー: <copy>"
        << true;
}

void tst_Reliability::syncFailures()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, hardLink);
    QFETCH(QByteArray, after);
    QFETCH(QString, reason);
    QFETCH(bool, copyLeft);
    writeFile(path(), kOld);
    if (hardLink)
        QVERIFY(::link(enc(path()).constData(), enc(path("link.ini")).constData()) == 0);
    const QString copy = path("Search.ini.quillmere-recovery");
    fault.replace("<target>", enc(path())).replace("<copy>", enc(copy));
    reason.replace("<copy>", copy);

    qputenv("QUILLMERE_FAULT_SYNC", fault);
    profile::IniFile ini;
    const searchlist::SaveResult r = searchlist::save(ini, path(), kNewList);
    qunsetenv("QUILLMERE_FAULT_SYNC");
    QVERIFY(!r.ok);
    QCOMPARE(r.reason, reason);
    QCOMPARE(readFile(path()), after);
    QCOMPARE(value(path(), "Search-List", "ListCount"), after == kNew ? QByteArray("2") : QByteArray("1"));
    QStringList names = {"Search.ini"};
    if (hardLink)
        names << "link.ini";
    if (copyLeft) {
        names << "Search.ini.quillmere-recovery";
        QCOMPARE(readFile(copy), kOld);
    }
    names.sort();
    QCOMPARE(namesIn(m_dir->path()), names);
}

void tst_Reliability::aclAndXattrsKept_data()
{
    QTest::addColumn<bool>("asNobody"); // nobody may write through the ACL, but set no owner
    QTest::newRow("root: replaced") << false;
    QTest::newRow("nobody through the ACL: in place") << true;
}

void tst_Reliability::aclAndXattrsKept()
{
    QFETCH(bool, asNobody);
    writeFile(path(), kOld);
    const QByteArray file = enc(path());
    QVERIFY(::chmod(file.constData(), 0644) == 0);
    const QByteArray acl = aclWithNobody();
    if (::setxattr(file.constData(), "system.posix_acl_access", acl.constData(), std::size_t(acl.size()), 0) != 0
        && (errno == ENOTSUP || errno == EOPNOTSUPP))
        QSKIP("the temporary folder's file system keeps no POSIX ACLs");
    QVERIFY(::setxattr(file.constData(), "user.origin", "host", 4, 0) == 0);
    const struct stat before = statOf(path());
    QCOMPARE(before.st_mode & 07777, mode_t(0664)); // the group bits are the ACL's mask

    auto save = [&] {
        profile::IniFile ini;
        return searchlist::save(ini, path(), kNewList).ok ? 0 : 1;
    };
    QCOMPARE(asNobody ? testutil::asNobody(save) : save(), 0);
    QCOMPARE(readFile(path()), kNew);
    const struct stat now = statOf(path());
    QCOMPARE(now.st_mode & 07777, mode_t(0664));
    QCOMPARE(now.st_uid, before.st_uid);
    QCOMPARE(now.st_gid, before.st_gid);
    QCOMPARE(xattr(path(), "system.posix_acl_access"), acl);
    QCOMPARE(xattr(path(), "user.origin"), QByteArray("host"));
    QCOMPARE(namesIn(m_dir->path()), QStringList{"Search.ini"});
    QCOMPARE(namesIn(m_cache->path()), QStringList());
}

void tst_Reliability::writtenInPlace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a member of the file's group, not its owner") << "group";
    QTest::newRow("two hard links") << "links";
    QTest::newRow("a folder we may not create files in") << "folder";
}

void tst_Reliability::writtenInPlace()
{
    // Where a rename cannot keep the file what it is, the new bytes go into
    // the file itself: owner, group, mode, inode and links all stay.
    QFETCH(QString, kind);
    writeFile(path(), kOld);
    const QByteArray file = enc(path());
    bool nobody = false;
    if (kind == "group") {
        QVERIFY(::chown(file.constData(), 0, 65534) == 0 && ::chmod(file.constData(), 0664) == 0);
        nobody = true;
    } else if (kind == "links") {
        QVERIFY(::link(file.constData(), enc(path("link.ini")).constData()) == 0);
    } else {
        QVERIFY(::chmod(file.constData(), 0666) == 0);
        QVERIFY(::chmod(enc(m_dir->path()).constData(), 0755) == 0);
        nobody = true;
    }
    const struct stat before = statOf(path());

    auto save = [&] {
        profile::IniFile ini;
        return searchlist::save(ini, path(), kNewList).ok ? 0 : 1;
    };
    QCOMPARE(nobody ? asNobody(save) : save(), 0);
    QCOMPARE(readFile(path()), kNew);
    const struct stat now = statOf(path());
    QCOMPARE(now.st_ino, before.st_ino);
    QCOMPARE(now.st_nlink, before.st_nlink);
    QCOMPARE(now.st_uid, before.st_uid);
    QCOMPARE(now.st_gid, before.st_gid);
    QCOMPARE(now.st_mode, before.st_mode);
    if (kind == "links")
        QCOMPARE(readFile(path("link.ini")), kNew);
    // The recovery copy is gone once the new bytes are synced.
    QCOMPARE(namesIn(m_dir->path()),
             (kind == "links" ? QStringList{"Search.ini", "link.ini"} : QStringList{"Search.ini"}));
    QCOMPARE(namesIn(cacheCopies()), QStringList());
    QCOMPARE(value(path(), "Search-List", "02"), QByteArray("F"));
}

void tst_Reliability::interruptedInPlace_data()
{
    QTest::addColumn<bool>("folderWritable");
    QTest::newRow("two hard links: the copy beside the file") << true;
    QTest::newRow("folder not writable: the copy in the cache folder") << false;
}

void tst_Reliability::interruptedInPlace()
{
    // The save dies in the middle of writing into the file: a recovery copy
    // of the old bytes was made first, and the next 開く says where it is.
    QFETCH(bool, folderWritable);
    writeFile(path(), kOld);
    const QByteArray file = enc(path());
    if (folderWritable) {
        QVERIFY(::link(file.constData(), enc(path("link.ini")).constData()) == 0);
    } else {
        QVERIFY(::chmod(file.constData(), 0666) == 0);
        QVERIFY(::chmod(enc(m_dir->path()).constData(), 0755) == 0);
    }
    auto save = [&] {
        qputenv("QUILLMERE_FAULT_CRASH_WRITE", file);
        profile::IniFile ini;
        searchlist::save(ini, path(), kNewList);
        return 0;
    };
    QCOMPARE(folderWritable ? inChild(save) : asNobody(save), 86); // ended inside the write
    const QByteArray cut = readFile(path());
    QVERIFY2(cut != kOld && cut != kNew, cut.constData());

    QString copy;
    if (folderWritable) {
        copy = path("Search.ini.quillmere-recovery");
        QCOMPARE(namesIn(m_dir->path()), (QStringList{"Search.ini", "Search.ini.quillmere-recovery", "link.ini"}));
    } else {
        const QStringList copies = namesIn(cacheCopies());
        QCOMPARE(copies.size(), 1);
        QVERIFY2(copies[0].endsWith("-Search.ini.quillmere-recovery"), qPrintable(copies[0]));
        copy = cacheCopies() + '/' + copies[0];
        QCOMPARE(namesIn(m_dir->path()), QStringList{"Search.ini"});
    }
    QCOMPARE(readFile(copy), kOld);

    auto w = makeWindow();
    MessageBoxCatcher boxes;
    open(*w, path());
    QCOMPARE(boxes.titles, QStringList{"Quillmere"});
    QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
    QCOMPARE(boxes.texts.value(0),
             QStringLiteral(
                 "このファイルの前回の保存が途中で終わっています。保存する前の内容は次の復元用コピーにあります。\n")
                 + QDir::toNativeSeparators(copy)
                 + QStringLiteral(
                     "\nファイルの内容を確かめ、必要ならコピーから戻してください。コピーは自動では削除されません。"));
    // Nothing is put back or removed.
    QCOMPARE(readFile(path()), cut);
    QCOMPARE(readFile(copy), kOld);
}

void tst_Reliability::leftoverCopyNeverOverwritten()
{
    // A copy left by an earlier save may hold the only good bytes: a save
    // that would need a new copy refuses and says where the old one is.
    writeFile(path(), kOld);
    QVERIFY(::link(enc(path()).constData(), enc(path("link.ini")).constData()) == 0);
    const QString copy = path("Search.ini.quillmere-recovery");
    writeFile(copy, "good old bytes");
    auto w = makeWindow();
    MessageBoxCatcher boxes;
    open(*w, path());
    QCOMPARE(boxes.texts.size(), 1); // the copy, as the open found it
    boxes.texts.clear();
    w->lstList->setItems(kNewList);
    w->cmdSave->click();
    QCOMPARE(
        boxes.texts,
        QStringList{QStringLiteral("保存できませんでした。\n%1\n以前の保存で作られた復元用コピーが残っています: %2\n"
                                   "内容を確かめてから、移すか削除してください。")
                        .arg(QDir::toNativeSeparators(path()), QDir::toNativeSeparators(copy))});
    QCOMPARE(readFile(path()), kOld);
    QCOMPARE(readFile(copy), QByteArray("good old bytes"));
}

void tst_Reliability::longNames_data()
{
    QTest::addColumn<QString>("folder"); // below the test's folder
    QTest::addColumn<QString>("name");
    QTest::newRow("a name of NAME_MAX bytes") << QString() << QString(251, 'n') + ".ini";
    QTest::newRow("a name of NAME_MAX bytes, three to a character")
        << QString() << QString(83, QChar(0x691C)) + "ab.ini"; // 検
    // Folders that bring the whole path to PATH_MAX - 1 bytes with the name.
    QTest::newRow("a path of PATH_MAX - 1 bytes") << "<deep>"
                                                  << "Search.ini";
}

void tst_Reliability::longNames()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QString dir = m_dir->path();
    if (folder == "<deep>") {
        // dir + '/' + name is to be PATH_MAX - 1 bytes: add folders of 200
        // bytes, then one of what is left.
        qsizetype need = PATH_MAX - 1 - 1 - enc(name).size() - enc(dir).size();
        for (; need > 202; need -= 201)
            dir += '/' + QString(200, 'd');
        dir += '/' + QString(need - 1, 'e');
        QVERIFY(QDir().mkpath(dir));
    }
    QCOMPARE(enc(name).size() <= NAME_MAX, true);
    const QString file = dir + '/' + name;
    if (folder == "<deep>")
        QCOMPARE(enc(file).size(), qsizetype(PATH_MAX - 1));
    else
        QCOMPARE(enc(name).size(), qsizetype(NAME_MAX));
    writeFile(file, kOld);
    profile::IniFile ini;
    const searchlist::SaveResult r = searchlist::save(ini, file, kNewList);
    QVERIFY2(r.ok, qPrintable(r.reason));
    QCOMPARE(readFile(file), kNew);
    QCOMPARE(namesIn(dir), QStringList{name});
}

void tst_Reliability::refusalsTellStepAndReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only file system") << "ro"
                                           << "ファイルに書き込めません: Read-only file system";
    QTest::newRow("immutable file") << "immutable"
                                    << "ファイルに書き込めません: Operation not permitted";
    QTest::newRow("no inode for the temporary file") << "inodes"
                                                     << "一時ファイルを作れませんでした: No space left on device";
    QTest::newRow("no room for the new bytes") << "full"
                                               << "一時ファイルに書き込めませんでした: No space left on device";
}

void tst_Reliability::refusalsTellStepAndReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // The root inode and the file only; 64 KB for the "full" case, where the
    // new search list needs more.
    Tmpfs fs(kind == "inodes" ? "size=1m,nr_inodes=2,mode=0777" : "size=64k,mode=0777");
    QVERIFY2(fs.ok(), "a tmpfs could not be mounted");
    const QString file = fs.filePath("Search.ini");
    writeFile(file, kOld);
    if (kind == "ro")
        QVERIFY(fs.makeReadOnly());
    if (kind == "immutable")
        QVERIFY(setImmutable(file, true));

    auto w = makeWindow();
    open(*w, file);
    w->lstList->setItems(manyEntries(kind == "full" ? 4000 : 2));
    MessageBoxCatcher boxes;
    w->cmdSave->click();
    if (kind == "immutable")
        setImmutable(file, false);
    QCOMPARE(boxes.texts,
             QStringList{QStringLiteral("保存できませんでした。\n") + QDir::toNativeSeparators(file) + '\n' + reason});
    QCOMPARE(readFile(file), kOld);
    QCOMPARE(namesIn(fs.path()), QStringList{"Search.ini"});
}

void tst_Reliability::fileSizeLimit_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<QByteArray>("locale"); // the session's, as the program takes it from the environment
    QTest::addColumn<QString>("reason");
    QTest::newRow("replaced") << false << QByteArray("C.UTF-8") << "一時ファイルに書き込めませんでした: File too large";
    QTest::newRow("in place") << true << QByteArray("C.UTF-8")
                              << "ファイルに書き込めませんでした: File too large\nファイルは元のままです。";
    QTest::newRow("replaced, in a Japanese session")
        << false << QByteArray("ja_JP.UTF-8") << "一時ファイルに書き込めませんでした: ファイルが大きすぎます";
}

void tst_Reliability::fileSizeLimit()
{
    // Under ulimit -f the save fails with the system's reason, instead of
    // SIGXFSZ killing the program; the file stays as it was.
    QFETCH(bool, hardLink);
    QFETCH(QByteArray, locale);
    QFETCH(QString, reason);
    writeFile(path(), kOld);
    if (hardLink)
        QVERIFY(::link(enc(path()).constData(), enc(path("link.ini")).constData()) == 0);
    const int code = inChild([&] {
        if (!std::setlocale(LC_ALL, locale.constData()))
            return 8; // scripts/setup.sh generates ja_JP.UTF-8
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit lim{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            return 9;
        profile::IniFile ini;
        const searchlist::SaveResult r = searchlist::save(ini, path(), manyEntries(2000));
        if (r.ok)
            return 1;
        return r.reason == reason ? 0 : 2;
    });
    QCOMPARE(code, 0); // 100: killed by the signal
    QCOMPARE(readFile(path()), kOld);
    QCOMPARE(namesIn(m_dir->path()), (hardLink ? QStringList{"Search.ini", "link.ini"} : QStringList{"Search.ini"}));
}

QTEST_MAIN(tst_Reliability)
#include "tst_reliability.moc"
