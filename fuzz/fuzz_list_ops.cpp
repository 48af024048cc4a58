// The operations that read or write a whole list in one call, against the
// one call per key that they stand for, on arbitrary file bytes.
//
// The checks: the numbered list read gives what GetPrivateProfileStringA
// gives for each key; the Group of every section is what
// GetPrivateProfileIntA gives for each listed name; and the numbered list
// write, alone and after the save's emptying of the section, leaves the same
// bytes (and the same success) as the writes of each key in turn, each run
// in a batch on a copy of its own. The accessor's forms of the same, with
// its text conversions, are checked alike.

#include "FuzzCommon.h"

#include "profile/IniFile.h"
#include "profile/PrivateProfile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <string>
#include <vector>

using namespace fuzz;

namespace {

QByteArray keyOf(int n, int minDigits)
{
    return QByteArray::number(n).rightJustified(minDigits, '0');
}

QByteArray fullString(const char *app, const char *key, const char *def, const char *file)
{
    for (std::uint32_t size = 256;; size *= 2) {
        Buffer b(size);
        const std::uint32_t ret = profile::GetPrivateProfileStringA(app, key, def, b.data(), size, file);
        if (ret < size - 1)
            return QByteArray(b.data(), ret);
        FUZZ_CHECK(size < (1u << 26), "string read never fits");
    }
}

QList<QByteArray> sectionNames(const char *file)
{
    for (std::uint32_t size = 256;; size *= 2) {
        Buffer b(size);
        const std::uint32_t ret = profile::GetPrivateProfileSectionNamesA(b.data(), size, file);
        if (ret < size - 2) {
            if (ret == 0)
                return {};
            return QByteArray(b.data(), ret - 1).split('\0');
        }
        FUZZ_CHECK(size < (1u << 26), "names never fit");
    }
}

// Writes the values under the numbered keys in a batch on path, key by key
// or in one call, after emptying the section first when asked; the bytes
// the file then holds, and whether each step said it worked.
struct Written {
    QByteArray bytes;
    bool exists = false;
    bool writes = true;
    bool committed = false;
};

Written write(const QByteArray &path, const QByteArray &before, bool missing, const char *app,
              const std::vector<std::string> &values, int minDigits, bool empty, bool oneCall)
{
    if (missing)
        removeFile(path);
    else
        writeFresh(path, before);
    Written w;
    {
        profile::WriteBatch batch(path.constData());
        if (empty)
            w.writes = profile::WritePrivateProfileSectionA(app, "\0", path.constData());
        if (oneCall) {
            std::string packed;
            // Each as its C string, as the key by key writes take it.
            for (const std::string &v : values)
                packed += std::string(v.c_str()) + '\0';
            w.writes = profile::WritePrivateProfileNumberedStringsA(app, packed.data(), std::int32_t(values.size()),
                                                                    minDigits, path.constData())
                && w.writes;
        } else {
            for (std::size_t n = 0; n < values.size(); ++n)
                w.writes = profile::WritePrivateProfileStringA(app, keyOf(int(n + 1), minDigits).constData(),
                                                               values[n].c_str(), path.constData())
                    && w.writes;
        }
        w.committed = batch.commit().ok;
    }
    w.bytes = readBytes(path, &w.exists);
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Input in = splitInput(data, size, 200);
    FuzzedDataProvider p(reinterpret_cast<const std::uint8_t *>(in.params.constData()), std::size_t(in.params.size()));
    const QByteArray path = workFile();
    const QByteArray copy = workFile("Search.ini.copy");
    const char *file = path.constData();
    const std::uint8_t mode = p.ConsumeIntegral<std::uint8_t>();
    const bool missing = (mode & 0x0F) == 0x0F;
    if (missing)
        removeFile(path);
    else
        writeFresh(path, in.file);
    const int minDigits = 1 + (mode >> 4) % 3;
    const int count = p.ConsumeIntegralInRange<int>(0, 40);
    const std::string def = p.ConsumeRandomLengthString(12);
    const std::string groupKey = p.ConsumeBool() ? std::string("Group") : p.ConsumeRandomLengthString(12);

    // The sections to read and write: some of the file's own, one from the input.
    const QList<QByteArray> names = sectionNames(file);
    QList<QByteArray> apps = names.mid(0, 4);
    apps << QByteArray::fromStdString(p.ConsumeRandomLengthString(20));

    for (const QByteArray &app : apps) {
        const QStringList one = profile::GetPrivateProfileNumberedStrings(app.constData(), count, minDigits,
                                                                          def.c_str(), file);
        FUZZ_CHECK(one.size() == count, "%lld values for %d keys", (long long)one.size(), count);
        for (int n = 1; n <= count; ++n) {
            const QString each = profile::cp932::decode(
                fullString(app.constData(), keyOf(n, minDigits).constData(), def.c_str(), file));
            FUZZ_CHECK(one.at(n - 1) == each, "[%s] %s: the list read gives '%s', the key read '%s'",
                       show(app).constData(), keyOf(n, minDigits).constData(), qPrintable(one.at(n - 1)),
                       qPrintable(each));
        }
    }

    const std::vector<std::uint32_t> groups = profile::GetPrivateProfileIntOfSections(groupKey.c_str(), -7, file);
    FUZZ_CHECK(groups.size() == std::size_t(names.size()), "%zu values for %lld names", groups.size(),
               (long long)names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::uint32_t each = profile::GetPrivateProfileIntA(names[i].constData(), groupKey.c_str(), -7, file);
        FUZZ_CHECK(groups[std::size_t(i)] == each, "[%s] %s: every section's read gives %u, the key read %u",
                   show(names[i]).constData(), groupKey.c_str(), groups[std::size_t(i)], each);
    }

    // The same through the accessor, with its conversions of the texts.
    {
        profile::IniFile ini;
        ini.setFileName(QString::fromLocal8Bit(path));
        ini.setDefaultString(profile::cp932::decode(QByteArray::fromStdString(def)));
        ini.setDefaultInt(-7);
        const QString sectionList = ini.GetSectionNames();
        const QStringList listed = sectionList.isEmpty() ? QStringList() : sectionList.split(QChar(0));
        const QList<std::int32_t> ints = ini.GetIntOfSections(QString::fromStdString(groupKey));
        if (!listed.isEmpty()) {
            FUZZ_CHECK(ints.size() == listed.size(), "%lld values for %lld listed names", (long long)ints.size(),
                       (long long)listed.size());
            for (qsizetype i = 0; i < listed.size(); ++i) {
                ini.setSection(listed[i]);
                FUZZ_CHECK(ints[i] == ini.GetInt(QString::fromStdString(groupKey)), "accessor: [%s] differs",
                           qPrintable(listed[i]));
            }
        }
        for (const QString &section : listed.mid(0, 3)) {
            ini.setSection(section);
            const QStringList one = ini.GetNumberedStrings(count, minDigits);
            for (int n = 1; n <= count; ++n)
                FUZZ_CHECK(one.value(n - 1) == ini.GetString(QString::fromLatin1(keyOf(n, minDigits))),
                           "accessor: [%s] %d differs", qPrintable(section), n);
        }
    }

    // Writes: each value from the input, some with line breaks or blanks.
    std::vector<std::string> values;
    const int written = p.ConsumeIntegralInRange<int>(0, 12);
    for (int n = 0; n < written; ++n)
        values.push_back(p.ConsumeRandomLengthString(16));
    const QByteArray app = apps.value(p.ConsumeIntegralInRange<int>(0, int(apps.size()) - 1));
    const bool empty = p.ConsumeBool();
    const Written each = write(path, in.file, missing, app.constData(), values, minDigits, empty, false);
    const Written one = write(copy, in.file, missing, app.constData(), values, minDigits, empty, true);
    FUZZ_CHECK(one.writes == each.writes && one.committed == each.committed && one.exists == each.exists
                   && one.bytes == each.bytes,
               "[%s] %zu values: one call %d/%d gives '%s', key by key %d/%d gives '%s'", show(app).constData(),
               values.size(), one.writes, one.committed, show(one.bytes).constData(), each.writes, each.committed,
               show(each.bytes).constData());
    removeFile(copy);
    return 0;
}
