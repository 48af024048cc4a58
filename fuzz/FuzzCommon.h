#pragma once
// Helpers shared by the fuzz targets: where each input's file lives, how an
// input splits into file bytes and call parameters, exact-size buffers with
// guards, raw line records, and the checks that stop the run on a fault.

#include "profile/Cp932.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

[[noreturn]] inline void failf(const char *file, int line, const char *fmt, ...)
{
    std::fprintf(stderr, "\n*** fuzz check failed at %s:%d: ", file, line);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "\n");
    std::abort();
}

#define FUZZ_CHECK(cond, ...)                                                                                          \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::fuzz::failf(__FILE__, __LINE__, "" __VA_ARGS__);                                                         \
    } while (0)

// Bytes shown C-style, for failure messages.
inline QByteArray show(const QByteArray &b, qsizetype limit = 200)
{
    QByteArray out;
    for (qsizetype i = 0; i < b.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += char(c);
        else
            out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
    }
    if (b.size() > limit)
        out += "...";
    return out;
}

inline const QByteArray &workDir();

// Removes the folder and what the targets left in it, at exit.
inline void removeWorkDir()
{
    const QByteArray &d = workDir();
    for (const char *name : {"Search.ini", "Search.ini.lock", "Search.ini.copy"})
        ::unlink((d + "/" + name).constData());
    ::rmdir(d.constData());
}

// A folder of this process for the input files: tmpfs when the machine has
// it, so that the many rewrites cost no disk traffic.
inline const QByteArray &workDir()
{
    // Never destroyed: the exit handler below still needs it.
    static const QByteArray &dir = *new QByteArray([] {
        QByteArray base = qgetenv("QUILLMERE_FUZZ_DIR");
        if (base.isEmpty()) {
            struct stat st { };
            base = (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
                ? QByteArray("/dev/shm")
                : QByteArray("/tmp");
        }
        QByteArray d = base + "/quillmere-fuzz-" + QByteArray::number(::getpid());
        ::mkdir(d.constData(), 0700);
        return d;
    }());
    static const bool cleanup = std::atexit(removeWorkDir) == 0;
    (void)cleanup;
    return dir;
}

inline QByteArray workFile(const char *name = "Search.ini")
{
    return workDir() + "/" + name;
}

// Writes bytes to path in place and gives the file a modification time that
// no earlier input had: a rewrite of the same size within one tick of the
// coarse file clock would otherwise leave the file's stamp unchanged, and the
// operations may then rightly reuse what they parsed for the previous input.
inline void writeFresh(const QByteArray &path, const QByteArray &bytes)
{
    static std::int64_t counter = 0;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(fd >= 0, "open %s: %s", path.constData(), std::strerror(errno));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        FUZZ_CHECK(n > 0, "write %s: %s", path.constData(), std::strerror(errno));
        done += n;
    }
    ++counter;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = 1000000000 + counter / 1000000000;
    times[0].tv_nsec = times[1].tv_nsec = long(counter % 1000000000);
    ::futimens(fd, times);
    ::close(fd);
}

inline void removeFile(const QByteArray &path)
{
    ::unlink(path.constData());
}

// The file's bytes; *exists tells a missing file from an empty one.
inline QByteArray readBytes(const QByteArray &path, bool *exists = nullptr)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (exists)
        *exists = fd >= 0;
    if (fd < 0)
        return out;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        out.append(chunk, n);
    }
    ::close(fd);
    return out;
}

// An input is the file's bytes followed by a parameter block and one byte
// giving the block's length (capped at maxParams): a plain profile file is a
// valid input, whose last bytes then serve as parameters.
struct Input {
    QByteArray file;
    QByteArray params;
};

inline Input splitInput(const std::uint8_t *data, std::size_t size, std::size_t maxParams)
{
    Input in;
    if (size == 0)
        return in;
    const std::size_t len = std::min<std::size_t>({std::size_t(data[size - 1]), size - 1, maxParams});
    in.file = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size - 1 - len));
    in.params = QByteArray(reinterpret_cast<const char *>(data) + (size - 1 - len), qsizetype(len));
    return in;
}

// A buffer of exactly n bytes, filled with a pattern, so that AddressSanitizer
// catches any access beyond it. With n == 0 the operation gets a one-byte
// guard that must stay untouched.
class Buffer {
public:
    static constexpr char Pattern = char(0xA5);
    explicit Buffer(std::uint32_t n)
        : m_n(n),
          m_data(new char[n ? n : 1])
    {
        std::memset(m_data, Pattern, n ? n : 1);
    }
    ~Buffer() { delete[] m_data; }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    char *data() { return m_data; }
    const char *data() const { return m_data; }
    std::uint32_t size() const { return m_n; }
    bool guardUntouched() const { return m_n != 0 || m_data[0] == Pattern; }
    char operator[](std::size_t i) const { return m_data[i]; }

private:
    std::uint32_t m_n;
    char *m_data;
};

// Where one code page 932 character ends, from position i of bytes.
inline qsizetype nextChar(const QByteArray &b, qsizetype i)
{
    const auto c = static_cast<unsigned char>(b[i]);
    if (profile::cp932::isLeadByte(c) && i + 1 < b.size()
        && profile::cp932::isTrailByte(static_cast<unsigned char>(b[i + 1])))
        return i + 2;
    return i + 1;
}

// The largest character boundary of text at or below limit.
inline qsizetype boundaryAtOrBelow(const QByteArray &text, qsizetype limit)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype next = nextChar(text, i);
        if (next > limit)
            break;
        i = next;
    }
    return i;
}

// The raw line records of a file, terminators included, split as the
// operations split them: CRLF, LF or a lone CR; after an FF FE mark, the
// 16-bit units 0D 00 and 0A 00 (the mark itself is not part of line 1).
struct Lines {
    bool utf16 = false;
    QList<QByteArray> lines;
};

inline Lines splitLines(const QByteArray &bytes)
{
    Lines out;
    out.utf16 = bytes.size() >= 2 && bytes[0] == char(0xFF) && bytes[1] == char(0xFE);
    const qsizetype step = out.utf16 ? 2 : 1;
    qsizetype i = out.utf16 ? 2 : 0;
    qsizetype start = i;
    auto unit = [&](qsizetype at) -> int {
        if (at + step > bytes.size())
            return -1;
        if (!out.utf16)
            return static_cast<unsigned char>(bytes[at]);
        return bytes[at + 1] == 0 ? static_cast<unsigned char>(bytes[at]) : 0x100;
    };
    while (i + step <= bytes.size()) {
        const int u = unit(i);
        if (u == '\n' || u == '\r') {
            qsizetype end = i + step;
            if (u == '\r' && unit(end) == '\n')
                end += step;
            out.lines << bytes.mid(start, end - start);
            i = start = end;
        } else {
            i += step;
        }
    }
    if (start < bytes.size())
        out.lines << bytes.mid(start);
    return out;
}

// The terminator of a code page 932 line record ("" for the unterminated last).
inline QByteArray terminator(const QByteArray &line)
{
    if (line.endsWith("\r\n"))
        return "\r\n";
    if (line.endsWith('\n') || line.endsWith('\r'))
        return line.right(1);
    return QByteArray();
}

inline bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == 0x0B || u == 0x0C || u == 0x1A;
}

inline QString trimmed(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// A code page 932 line record's text as lookups see it: decoded, cut at the
// first NUL, without its terminator, trimmed.
inline QString lookupText(const QByteArray &line)
{
    QByteArray body = line.left(line.size() - terminator(line).size());
    const qsizetype nul = body.indexOf('\0');
    if (nul >= 0)
        body.truncate(nul);
    return trimmed(profile::cp932::decode(body));
}

} // namespace fuzz
