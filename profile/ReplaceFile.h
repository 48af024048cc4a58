#pragma once

#include "profile/ProfileCache.h"

#include <QByteArray>
#include <QString>

// Writing a profile file's new bytes to disk so that it stays what it was.
// Internal to the profile-file operations.
namespace profile::detail {

// The file a write replaces: a symbolic link is followed to its final
// target, which need not exist yet (a dangling link creates its target when
// the target's folder exists).
QByteArray resolveTarget(const QByteArray &path);

// The folder that holds path ("." for a bare name).
QByteArray folderOf(const QByteArray &path);

// Whether the existing file at target may not be written by us: 0 when it
// may (or does not exist), else the errno that says why not.
int notWritable(const QByteArray &target);

struct ReplaceResult {
    // The new bytes are in the file. ok can still be false after that, when
    // the folder's sync failed and so the replacement may not last.
    bool written = false;
    bool ok = false;
    QString reason; // what failed and the system's reason, when !ok
    // When set, stamp is the file we wrote and the path still names it, so
    // the parsed form may be kept for it; otherwise it must be read again.
    bool stampKnown = false;
    Stamp stamp;
};

// Writes bytes as the new content of target, the file that path names
// (symbolic links followed), so that it keeps what it is: its owner, group,
// mode, ACL and other extended attributes, its hard links.
//
// Where a rename keeps all of that, a temporary file beside it takes the
// bytes and replaces it in one atomic step, so that a crash leaves the old
// file or the new one. Otherwise the bytes are written into the file itself,
// after a recovery copy of its old bytes (beside it, or in the user's cache
// folder) that is removed once the new bytes are synced; a crash in between
// leaves that copy (see recoveryCopyPath). A new file is created by rename,
// with the mode and ACL that a new file in that folder gets.
//
// expected is the stamp of path when its bytes were read: when the file has
// changed since, nothing is written. On failure the file holds its old
// bytes, or the reason says where the recovery copy is.
ReplaceResult replaceFile(const QByteArray &path, const QByteArray &target, const QByteArray &bytes,
                          const Stamp &expected);

// The recovery copy that an interrupted write into the file at path left,
// beside it or in the cache folder; empty when there is none.
QByteArray recoveryCopyPath(const QByteArray &path);

} // namespace profile::detail
