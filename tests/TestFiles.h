#pragma once
// Helpers shared by every suite, the profile layer's own included: byte
// fixtures, files in a test's folder, and children that run without root.
// Links QtCore and the profile library only.

#include "profile/Cp932.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// A byte literal with its NULs: the length of the literal, not strlen.
#define BYTES(s) QByteArray(s, sizeof(s) - 1)

namespace testutil {

// Code page 932 bytes of a text written in UTF-8 in the test source.
inline QByteArray sj(const char *utf8)
{
    return profile::cp932::encode(QString::fromUtf8(utf8));
}

// A UTF-16LE file's bytes, byte order mark first, from a text.
inline QByteArray u16(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text) {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

inline QByteArray u16(const char *utf8)
{
    return u16(QString::fromUtf8(utf8));
}

// The key of position n (from 1) of a numbered list, for fixtures and
// expected bytes: "01" to "09" as spelt here, from 10 on n's own digits.
inline QByteArray listKey(int n)
{
    static const char *const padded[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09"};
    return n >= 1 && n <= 9 ? QByteArray(padded[n - 1]) : QByteArray::number(n);
}

// Writes the file whole; fails the calling test when it cannot. Call it
// through QVERIFY(!QTest::currentTestFailed()) or at a test's top level.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path + ": " + f.errorString()));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The file's bytes; a marker that no fixture holds when it cannot be read,
// so that a missing file never compares equal to an empty one.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return f.readAll();
}

// Runs body in a forked child and returns its exit code (100 for a crash or
// a signal). The child leaves with _exit: no Qt or test teardown runs there.
inline int inChild(const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Runs body in a child that has dropped root for user and group nobody, with
// no supplementary groups, so that permission bits hold as they do for a
// user; 90 when the child cannot drop root.
inline int asNobody(const std::function<int()> &body)
{
    return inChild([&] {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            return 90;
        return body();
    });
}

} // namespace testutil
