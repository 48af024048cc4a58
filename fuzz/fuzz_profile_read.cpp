// Every read operation on arbitrary file bytes, names and buffer sizes.
//
// Each read is made once with a buffer large enough for the whole result and
// then again with buffers of exactly n bytes around the interesting sizes
// (0, 1, 2, the result's own length and its neighbours, one size from the
// input). The checks: nothing is touched outside the buffer; a string comes
// back NUL-ended, at most n - 1 bytes, cut only between characters; a list
// comes back double-NUL-ended, at most n - 2 bytes, cut the same way; the
// short result is the whole result's beginning. Across operations: the key
// list is the keys of the section listing; each key reads as its value in
// that listing, unquoted; GetPrivateProfileIntA parses what
// GetPrivateProfileStringA reads.

#include "FuzzCommon.h"

#include "profile/PrivateProfile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace fuzz;

namespace {

using ListFn = std::function<std::uint32_t(char *, std::uint32_t)>;
using StringFn = ListFn;

// The pointer is only good while the optional lives unchanged. A drawn name may hold a NUL, and
// whoever reads the result as a C string then sees only the bytes before it.
const char *cstr(const std::optional<std::string> &s)
{
    return s ? s->c_str() : nullptr;
}

// The whole result of a string read: grows the buffer until the result fits.
QByteArray fullString(const StringFn &fn, std::uint32_t start)
{
    // Starting at 16 or more keeps size - 1 from wrapping below zero.
    for (std::uint32_t size = std::max<std::uint32_t>(start, 16);; size *= 2) {
        FUZZ_CHECK(size < (1u << 26), "string read never fits");
        Buffer b(size);
        const std::uint32_t ret = fn(b.data(), size);
        FUZZ_CHECK(ret <= size - 1, "string read returned %u for a buffer of %u", ret, size);
        FUZZ_CHECK(b[ret] == 0, "string read not NUL-ended at %u", ret);
        // A return of size - 1 may be an exact fit or a cut, and the two look alike, so only a
        // shorter result is taken as whole.
        if (ret < size - 1)
            return QByteArray(b.data(), ret);
    }
}

// The whole result of a list read, final NUL included.
QByteArray fullList(const ListFn &fn, std::uint32_t start)
{
    // The return leaves out the final NUL: the items "a" and "b" are stored as a, NUL, b, NUL, NUL
    // and give 4, and five bytes are kept. An empty list comes out as one NUL byte.
    for (std::uint32_t size = std::max<std::uint32_t>(start, 16);; size *= 2) {
        FUZZ_CHECK(size < (1u << 26), "list read never fits");
        Buffer b(size);
        const std::uint32_t ret = fn(b.data(), size);
        FUZZ_CHECK(ret <= size - 2, "list read returned %u for a buffer of %u", ret, size);
        FUZZ_CHECK(b[ret] == 0, "list read not NUL-ended at %u", ret);
        if (ret > 0)
            FUZZ_CHECK(b[ret - 1] == 0, "list's last item not NUL-ended (ret %u)", ret);
        if (ret < size - 2)
            return QByteArray(b.data(), ret + 1);
    }
}

// len is what the read returns when everything fits. For len 10 this adds 8 to 12: a string first
// fits at 11, a list at 12, so both sides of either limit are tried.
std::vector<std::uint32_t> sizesAround(qsizetype len, std::uint32_t fuzzed)
{
    std::vector<std::uint32_t> out{0, 1, 2, 3, 4, fuzzed};
    for (qsizetype d = -2; d <= 2; ++d) {
        // Sizes up to 4 are in the list already, and the test also keeps a negative sum from being
        // cast to a huge unsigned size.
        if (len + d > 4)
            out.push_back(std::uint32_t(len + d));
    }
    return out;
}

void checkString(const StringFn &fn, const QByteArray &full, std::uint32_t n)
{
    Buffer b(n);
    const std::uint32_t ret = fn(b.data(), n);
    // This has to come first, since n - 1 would wrap to the largest unsigned value for n 0 and the
    // checks below would mean nothing.
    if (n == 0) {
        FUZZ_CHECK(ret == 0 && b.guardUntouched(), "n 0: returned %u or wrote the buffer", ret);
        return;
    }
    FUZZ_CHECK(ret <= n - 1, "returned %u for n %u", ret, n);
    FUZZ_CHECK(b[ret] == 0, "n %u: no NUL at the returned %u", n, ret);
    const QByteArray got(b.data(), ret);
    FUZZ_CHECK(full.startsWith(got), "n %u: '%s' is not the start of '%s'", n, show(got).constData(),
               show(full).constData());
    // With five two-byte characters and n 6, five bytes could be kept but the last boundary is at
    // 4, so 4 is expected. Together with the prefix check this fixes the result to the byte.
    const qsizetype expect = full.size() <= qsizetype(n - 1) ? full.size() : boundaryAtOrBelow(full, n - 1);
    FUZZ_CHECK(ret == expect, "n %u: returned %u, expected %lld for '%s'", n, ret, (long long)expect,
               show(full).constData());
}

// full comes from fullList, final NUL included. emptyIsDoubleNul says whether an empty list must
// also have a NUL in its second byte, which the caller asks for only with a named section.
void checkList(const ListFn &fn, const QByteArray &full, std::uint32_t n, bool emptyIsDoubleNul)
{
    Buffer b(n);
    const std::uint32_t ret = fn(b.data(), n);
    const std::uint32_t whole = std::uint32_t(full.size() - 1); // the return for a fit
    if (n == 0) {
        FUZZ_CHECK(ret == 0 && b.guardUntouched(), "list n 0: returned %u or wrote the buffer", ret);
        return;
    }
    // One byte has room for a single NUL, and n - 2 would wrap, so this size gets its own rule.
    if (n == 1) {
        FUZZ_CHECK(ret == 0 && b[0] == 0, "list n 1: returned %u, buf[0] %d", ret, int(b[0]));
        return;
    }
    FUZZ_CHECK(ret <= n - 2, "list returned %u for n %u", ret, n);
    FUZZ_CHECK(b[ret] == 0, "list n %u: no NUL at the returned %u", n, ret);
    // The limit is one byte stricter than the storage needs: a list of 4 bytes plus its final NUL
    // takes 5, yet at n 5 it counts as cut and must return 3.
    if (whole <= n - 2) {
        FUZZ_CHECK(ret == whole && std::memcmp(b.data(), full.constData(), whole + 1) == 0,
                   "list n %u: returned %u, whole list is '%s' (%u)", n, ret, show(full).constData(), whole);
        if (whole == 0 && emptyIsDoubleNul)
            FUZZ_CHECK(b[1] == 0, "empty list n %u: buf[1] not NUL", n);
        return;
    }
    // A cut list returns n - 2 even when a character boundary made it keep fewer bytes; the gap is
    // filled with NULs.
    FUZZ_CHECK(ret == n - 2 && b[n - 2] == 0 && b[n - 1] == 0, "cut list n %u: returned %u, buf[n-2] %d, buf[n-1] %d",
               n, ret, int(b[n - 2]), int(b[n - 1]));
    // The kept part is the whole list's beginning, then only NULs; the cut
    // falls between two characters of the last item, as late as it can.
    qsizetype p = 0;
    while (p < qsizetype(n - 2) && b[p] == full[p])
        ++p;
    for (qsizetype i = p; i < qsizetype(n); ++i)
        FUZZ_CHECK(b[i] == 0, "cut list n %u: byte %lld is %d after the kept part", n, (long long)i, int(b[i]));
    // p - 1 would be -1 for p 0, which lastIndexOf takes as the last byte, so that case is set
    // apart.
    const qsizetype itemStart = p == 0 ? 0 : full.lastIndexOf('\0', p - 1) + 1;
    const QByteArray item = full.mid(itemStart, full.indexOf('\0', itemStart) - itemStart);
    // Take the items "a" and one two-byte character with n 5. Three bytes may be kept, the second
    // item starts at 2, and the one byte left cannot hold its character, so the cut is at 2.
    const qsizetype cut = itemStart + boundaryAtOrBelow(item, qsizetype(n - 2) - itemStart);
    FUZZ_CHECK(p == cut || (p == cut + 1 && full[cut] == 0),
               "cut list n %u: kept %lld bytes, expected a cut at %lld in '%s'", n, (long long)p, (long long)cut,
               show(full).constData());
}

QList<QByteArray> items(const QByteArray &list)
{
    QList<QByteArray> out;
    if (list.size() <= 1)
        return out;
    // Two bytes go, the last item's NUL and the final one; with either left in, split would add
    // empty items at the end.
    out = list.left(list.size() - 2).split('\0');
    return out;
}

// Takes off one pair of equal quotes only. A lone quote is too short to be a pair, and a value
// that opens with one kind and closes with the other stays as it is.
QString unquoted(const QString &v)
{
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

// Skips leading bytes up to 0x20, takes one sign, then digits up to the first other byte. Unsigned
// arithmetic wraps modulo 2^32: "-5x" gives 4294967291, "4294967297" gives 1, and text without
// digits gives 0.
std::uint32_t parseInt(const QByteArray &s)
{
    qsizetype i = 0;
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // skipped as blanks.
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 0x20)
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    std::uint32_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        v = v * 10u + std::uint32_t(s[i++] - '0');
    return neg ? 0u - v : v;
}

// Nothing stands for a null pointer, drawn about one time in eight and whenever the input has run
// out. An empty string is a different case and can also be drawn.
std::optional<std::string> name(FuzzedDataProvider &p)
{
    if (p.remaining_bytes() == 0)
        return std::nullopt;
    if (p.ConsumeIntegralInRange<int>(0, 7) == 0)
        return std::nullopt;
    return p.ConsumeRandomLengthString(40);
}

void checkStringAllSizes(const StringFn &fn, std::uint32_t start, std::uint32_t fuzzed, QByteArray *whole = nullptr)
{
    const QByteArray full = fullString(fn, start);
    FUZZ_CHECK(!full.contains('\0'), "string read holds a NUL: '%s'", show(full).constData());
    for (std::uint32_t n : sizesAround(full.size(), fuzzed))
        checkString(fn, full, n);
    if (whole)
        *whole = full;
}

QByteArray checkListAllSizes(const ListFn &fn, std::uint32_t start, std::uint32_t fuzzed, bool emptyIsDoubleNul)
{
    const QByteArray full = fullList(fn, start);
    // full counts the final NUL and the read's return does not, hence the - 1.
    for (std::uint32_t n : sizesAround(full.size() - 1, fuzzed))
        checkList(fn, full, n, emptyIsDoubleNul);
    return full;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Input in = splitInput(data, size, 64);
    // The provider keeps a pointer into in.params and copies nothing, so in must outlive it.
    FuzzedDataProvider p(reinterpret_cast<const std::uint8_t *>(in.params.constData()), std::size_t(in.params.size()));
    const QByteArray path = workFile();
    const char *file = path.constData();

    const std::uint8_t mode = p.ConsumeIntegral<std::uint8_t>();
    // 0x0F in the low four bits means the file is missing; bit 0x10 separately turns the read
    // scope on, so 0x1F reads a missing file inside a scope.
    if ((mode & 0x0F) == 0x0F)
        removeFile(path);
    else
        writeFresh(path, in.file);
    // Opened after the file is in its final state and held to the end of the run, so every read
    // below happens inside it.
    std::optional<profile::ReadScope> scope;
    if (mode & 0x10)
        scope.emplace(file);

    // The order of these draws decides which input bytes become which value; moving one changes
    // what saved inputs test.
    const std::uint32_t fuzzedSize = p.ConsumeIntegralInRange<std::uint32_t>(0, 300);
    // A 100-byte file starts at 500 bytes. The 300 leaves room for a default of up to 40 bytes
    // even when the file is empty.
    const std::uint32_t start = std::uint32_t(2 * in.file.size() + 300);
    const bool utf16 = in.file.startsWith("\xFF\xFE") && (mode & 0x0F) != 0x0F;
    const std::optional<std::string> fuzzApp = name(p);
    const std::optional<std::string> fuzzKey = name(p);
    const std::optional<std::string> def = name(p);
    const std::int32_t nDefault = p.ConsumeIntegral<std::int32_t>();

    const QByteArray names = checkListAllSizes(
        [&](char *b, std::uint32_t n) { return profile::GetPrivateProfileSectionNamesA(b, n, file); }, start,
        fuzzedSize, false);
    {
        const QByteArray viaString = fullList(
            [&](char *b, std::uint32_t n) { return profile::GetPrivateProfileStringA(nullptr, "k", "d", b, n, file); },
            start);
        FUZZ_CHECK(viaString == names, "app NULL gives '%s', the names list is '%s'", show(viaString).constData(),
                   show(names).constData());
    }

    std::vector<std::optional<std::string>> apps;
    // The cap bounds the work for a file with many headers, as each section costs dozens of reads.
    // The drawn name is added after it and so is tried regardless.
    for (const QByteArray &n : items(names)) {
        if (apps.size() >= 6)
            break;
        apps.emplace_back(n.toStdString());
    }
    apps.push_back(fuzzApp);

    for (const std::optional<std::string> &app : apps) {
        if (!app) {
            // No section name: the names list, whatever the key and default.
            const QByteArray list = checkListAllSizes(
                [&](char *b, std::uint32_t n) {
                    return profile::GetPrivateProfileStringA(nullptr, cstr(fuzzKey), cstr(def), b, n, file);
                },
                start, fuzzedSize, false);
            FUZZ_CHECK(list == names, "app NULL with key '%s' gives '%s'", show(cstr(fuzzKey)).constData(),
                       show(list).constData());
            continue;
        }
        const char *a = app->c_str();
        const QByteArray section = checkListAllSizes(
            [&](char *b, std::uint32_t n) { return profile::GetPrivateProfileSectionA(a, b, n, file); }, start,
            fuzzedSize, true);
        // The default is passed here too, but a missing section has an empty listing, so the
        // comparison below fails if the default shows up as a key.
        const QByteArray keys = checkListAllSizes(
            [&](char *b, std::uint32_t n) {
                return profile::GetPrivateProfileStringA(a, nullptr, cstr(def), b, n, file);
            },
            start, fuzzedSize, true);

        // The key list is the keys of the listing's entries that have "=".
        QList<QByteArray> expectKeys;
        QList<QPair<QString, QString>> pairs;
        for (const QByteArray &item : items(section)) {
            // The first "=" splits the item, so "a=b=c" is key "a" with value "b=c". Searching
            // bytes is sound because 0x3D cannot be the second byte of a code page 932 character.
            const qsizetype eq = item.indexOf('=');
            if (eq < 0)
                continue;
            expectKeys << item.left(eq);
            pairs.append({profile::cp932::decode(item.left(eq)), profile::cp932::decode(item.mid(eq + 1))});
        }
        // The lists must agree in order and in repeated keys, not just in content.
        FUZZ_CHECK(items(keys) == expectKeys, "section '%s': key list '%s' against listing '%s'",
                   show(app->c_str()).constData(), show(keys).constData(), show(section).constData());

        std::vector<std::optional<std::string>> keyNames;
        for (const QByteArray &k : expectKeys) {
            if (keyNames.size() >= 8)
                break;
            keyNames.emplace_back(k.toStdString());
        }
        keyNames.push_back(fuzzKey);
        for (const std::optional<std::string> &key : keyNames) {
            // A null key asks for the key list, which is checked above.
            if (!key)
                continue;
            const char *k = key->c_str();
            QByteArray value;
            checkStringAllSizes(
                [&](char *b, std::uint32_t n) {
                    return profile::GetPrivateProfileStringA(a, k, cstr(def), b, n, file);
                },
                start, fuzzedSize, &value);

            // A key of the listing reads as its first entry's value, unquoted.
            // (Only for code page 932 files: in a UTF-16 file a key can hold
            // a character that the listing's bytes cannot carry.)
            const QString keyText = trimmed(profile::cp932::decode(QByteArray(k)));
            for (const auto &[pk, pv] : pairs) {
                if (utf16)
                    break;
                if (pk.compare(keyText, Qt::CaseInsensitive) == 0) {
                    FUZZ_CHECK(profile::cp932::decode(value) == unquoted(pv),
                               "[%s] %s reads '%s', its listing says '%s'", show(a).constData(), show(k).constData(),
                               show(value).constData(), qPrintable(pv));
                    // Stopping at the first match makes the earliest of several equal keys the one
                    // that counts. A key with no match is not compared here, as it may read as the
                    // default.
                    break;
                }
            }

            const QByteArray plain = fullString(
                [&](char *b, std::uint32_t n) { return profile::GetPrivateProfileStringA(a, k, "", b, n, file); },
                start);
            const std::uint32_t got = profile::GetPrivateProfileIntA(a, k, nDefault, file);
            // The empty default makes a missing key and an empty value look the same, and both
            // must give nDefault, so -1 comes back as 4294967295. A value such as "abc" is not
            // empty and must give 0 instead.
            const std::uint32_t expect = plain.isEmpty() ? std::uint32_t(nDefault) : parseInt(plain);
            FUZZ_CHECK(got == expect, "[%s] %s: int %u, the string '%s' gives %u", show(a).constData(),
                       show(k).constData(), got, show(plain).constData(), expect);
        }
    }
    return 0;
}
