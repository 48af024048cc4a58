#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace testutil;

// Large files against the memory the program may have.
class tst_Memory : public QObject {
    Q_OBJECT

private slots:
    void openUnderMemoryLimit();
};

void tst_Memory::openUnderMemoryLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer maps more address space than any limit leaves");
#endif
    // 16 million one-letter lines: their line records need far more than the
    // 48 MB the child leaves itself, while the file's 32 MB fit.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Search.ini"));
    writeFile(path, QByteArray("a\n").repeated(16 << 20));
    QProcess child;
    child.start(QStringLiteral(QUILLMERE_OPEN_CHILD), {path, QStringLiteral("48")});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
             QStringLiteral("ファイルを読み込めませんでした。\n") + QDir::toNativeSeparators(path) + QLatin1Char('\n')
                 + QString::fromLocal8Bit(std::strerror(ENOMEM)) + QLatin1Char('\n'));
}

QTEST_GUILESS_MAIN(tst_Memory)
#include "tst_memory.moc"
