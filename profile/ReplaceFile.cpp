#include "profile/ReplaceFile.h"

#include "profile/ProfileCache.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace profile::detail {

QByteArray resolveTarget(const QByteArray &path)
{
    QByteArray p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(p.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(p.constData(), buf, sizeof buf);
        if (n <= 0)
            return p;
        QByteArray link(buf, qsizetype(n));
        if (!link.startsWith('/')) {
            const qsizetype slash = p.lastIndexOf('/');
            link = (slash >= 0 ? p.left(slash + 1) : QByteArray()) + link;
        }
        p = link;
    }
    return p;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// access() says yes to root for any file, so a file that grants write
// permission to no one counts as read-only too: a user who made it so meant
// it not to be written.
bool isReadOnly(const QByteArray &target)
{
    struct stat st;
    if (::stat(target.constData(), &st) != 0)
        return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::access(target.constData(), W_OK) != 0;
}

ReplaceResult replaceFile(const QByteArray &target, const QByteArray &bytes)
{
    // QSaveFile takes a QString: a path whose bytes do not survive the trip
    // would name another file.
    const QString targetName = QFile::decodeName(target);
    if (QFile::encodeName(targetName) != target)
        return {false, systemReason(EILSEQ)};
    QSaveFile file(targetName);
    file.setDirectWriteFallback(false);
    // Unbuffered: Qt's buffered flush takes a short write (a file size
    // limit, a full disk) for success and would commit a cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {false, file.errorString()};
    qsizetype written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += qsizetype(n);
    }
    struct stat st;
    if (written != bytes.size() || ::fstat(file.handle(), &st) != 0 || st.st_size != bytes.size()) {
        QString why = file.errorString();
        if (file.error() == QFileDevice::NoError || why.isEmpty())
            why = systemReason(EIO);
        file.cancelWriting();
        return {false, why};
    }
    // The replacement keeps the old file's owner where we may set it (root
    // editing another user's file); QSaveFile has already copied its mode.
    struct stat old;
    if (::stat(target.constData(), &old) == 0 && (old.st_uid != st.st_uid || old.st_gid != st.st_gid)) {
        if (::fchown(file.handle(), old.st_uid, old.st_gid) == 0)
            ::fchmod(file.handle(), old.st_mode & 07777);
    }
    if (!file.commit())
        return {false, file.errorString()};
    return {true, QString()};
}

} // namespace profile::detail
