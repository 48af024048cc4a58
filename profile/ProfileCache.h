#pragma once

#include "profile/PrivateProfile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

#include <sys/stat.h>

// The parsed files that the profile-file operations reuse between calls, the
// stamp that says whether a file is still the one that was parsed, and the
// load that reads a file whole. Internal to the profile-file operations.
namespace profile::detail {

class Document;

// The system's reason for an errno value, in the session's language.
QString systemReason(int err);

// What identifies one version of a file. A rewrite in place that keeps the
// size and lands within the file system's timestamp granularity (a clock
// tick) leaves all of it unchanged; everything else changes some field, an
// atomic replace at least the inode and the change time.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static Stamp of(const struct stat &st);
    friend bool operator==(const Stamp &a, const Stamp &b);
};

// The stamp of the file at path now, symbolic links followed; a missing
// file (or an empty path) gives the stamp of no file.
Stamp statStamp(const QByteArray &path);

// One parsed file, kept while its stamp holds.
struct Entry {
    QByteArray path; // as the caller gave it
    Stamp stamp;
    FileStatus status;
    std::shared_ptr<Document> doc; // null: to be read again
    int pins = 0;                  // open read scopes
    std::uint64_t lastUse = 0;
};

// The cache's entry for path, made (empty, to be loaded) when there is none.
// The reference holds until the next call that may evict: entryFor, refresh.
Entry &entryFor(const QByteArray &path);

// Makes e describe the file as it is now, reading it again when its stamp
// changed; a pinned entry is trusted as is when trustPins is set.
void refresh(Entry &e, bool trustPins);

// Ends one read scope's pin on path.
void unpin(const QByteArray &path);

} // namespace profile::detail
