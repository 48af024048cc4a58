#pragma once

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

// Whether the existing file at target may not be replaced by us.
bool isReadOnly(const QByteArray &target);

struct ReplaceResult {
    bool ok = false;
    QString reason; // the system's reason when !ok
};

// Replaces the file at target (symbolic links already followed) by bytes in
// one atomic step: a crash leaves the old file or the new one, never a mix.
// The new file keeps the old one's mode, owner and group where we may set
// them; a new file gets the process's default mode. On failure the file at
// target is left as it was.
ReplaceResult replaceFile(const QByteArray &target, const QByteArray &bytes);

} // namespace profile::detail
