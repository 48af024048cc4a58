#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// The six profile-file operations the editor relies on, re-implemented with
// the Windows semantics. Names, keys, values and returned texts are code page
// 932 bytes; fileName is a path in the file system's own encoding
// (QFile::encodeName). Every call sees the file as it is on disk at that
// moment; the parsed form is reused only while the file's identity and stamp
// are unchanged.
namespace profile {

std::uint32_t GetPrivateProfileIntA(const char *appName, const char *keyName, std::int32_t nDefault,
                                    const char *fileName);
std::uint32_t GetPrivateProfileStringA(const char *appName, const char *keyName, const char *lpDefault,
                                       char *returnedString, std::uint32_t nSize, const char *fileName);
std::uint32_t GetPrivateProfileSectionNamesA(char *returnBuffer, std::uint32_t nSize, const char *fileName);
std::uint32_t GetPrivateProfileSectionA(const char *appName, char *returnedString, std::uint32_t nSize,
                                        const char *fileName);
bool WritePrivateProfileStringA(const char *appName, const char *keyName, const char *string, const char *fileName);
bool WritePrivateProfileSectionA(const char *appName, const char *string, const char *fileName);

// A numbered list: the keys of one section named by position, position n's
// key being n in decimal with at least minDigits digits ("01", .., "09",
// "10", .., "100", .. for 2). These read or write all of a list in one
// call, each giving exactly what one of the operations above per key would,
// with one look at the section however long the list.

// For positions 1 to count: the text that GetPrivateProfileStringA(appName,
// the key, lpDefault, ...) returns with a buffer large enough for it,
// decoded from code page 932. appName must not be NULL.
QStringList GetPrivateProfileNumberedStrings(const char *appName, std::int32_t count, int minDigits,
                                             const char *lpDefault, const char *fileName);
// For every section header of the file, in file order: what
// GetPrivateProfileIntA(its name as GetPrivateProfileSectionNamesA lists it,
// keyName, nDefault, fileName) returns. keyName must not be NULL.
std::vector<std::uint32_t> GetPrivateProfileIntOfSections(const char *keyName, std::int32_t nDefault,
                                                          const char *fileName);
// Writes values, count strings each ended by NUL, under the keys of
// positions 1 to count as WritePrivateProfileStringA(appName, the key, the
// value, fileName) for each position in turn does inside a WriteBatch on
// fileName; a value holding CR or LF fails the write as it fails there.
// Outside a batch the writes land in one replacement of the file, or none
// does. Returns whether all of them were made.
bool WritePrivateProfileNumberedStringsA(const char *appName, const char *values, std::int32_t count, int minDigits,
                                         const char *fileName);

// What a look at a file found, for callers that must tell a missing file from
// one that exists but cannot be read.
struct FileStatus {
    enum class Kind { Ok, Missing, Unreadable };
    Kind kind = Kind::Missing;
    QString reason; // the system's reason, for Unreadable
};

// Checks whether fileName names a file that can be read whole.
FileStatus checkFile(const char *fileName);

// The recovery copy of fileName's old bytes that a write into the file
// itself left when it was interrupted (the program killed, the machine
// down): beside the file or in the user's cache folder. Empty when there is
// none. Nothing removes such a copy but the user.
QByteArray recoveryCopyOf(const char *fileName);

// Pins the parsed form of one file for the scope's life: reads of that file
// inside the scope check its stamp once, when the scope opens, instead of at
// every call. Open it around a handler that reads many keys. Scopes nest.
class ReadScope {
public:
    explicit ReadScope(const char *fileName);
    ~ReadScope();
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;

private:
    QByteArray m_fileName;
};

// A deferred, all-or-nothing write scope on one file. While it is open, the
// write operations on that file change the parsed form only, and reads of
// that file see those changes. commit() writes the file once, atomically;
// without commit() nothing reaches the file. One batch per file at a time.
class WriteBatch {
public:
    struct Result {
        bool ok = false;
        QString reason; // the system's reason when !ok
    };

    explicit WriteBatch(const char *fileName);
    ~WriteBatch();
    WriteBatch(const WriteBatch &) = delete;
    WriteBatch &operator=(const WriteBatch &) = delete;

    // Writes the changed file (or nothing, when no byte changed). Any write
    // inside the batch that failed makes the commit fail too, leaving the
    // file as it was. The batch is closed afterwards.
    Result commit();

private:
    QByteArray m_fileName;
    bool m_open = true;
};

} // namespace profile
