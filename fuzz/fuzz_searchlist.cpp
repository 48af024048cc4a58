// Loading a file into the three lists, saving the search list back and
// loading again, on arbitrary file bytes.
//
// The checks: the lists stay within 32767 entries; every section name lands
// in exactly one list (the search list's headers aside) unless the load says
// a list was full; the save works;
// the second load gives the saved entries as a read gives them back (trimmed,
// unquoted, empty ones dropped); and every section but the search list reads
// as it did before the save.

#include "FuzzCommon.h"

#include "profile/IniFile.h"
#include "searchlist/SearchList.h"

#include <QStringList>

#include <algorithm>

using namespace fuzz;

namespace {

QString unquoted(const QString &v)
{
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

QStringList sectionNames(profile::IniFile &ini)
{
    const QString names = ini.GetSectionNames();
    return names.isEmpty() ? QStringList() : names.split(QChar(0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray path = workFile();
    writeFresh(path, bytes);
    const QString file = QString::fromLocal8Bit(path);

    profile::IniFile ini;
    const searchlist::Loaded first = searchlist::load(ini, file);
    for (const QStringList *l : {&first.searchList, &first.engines, &first.groups})
        FUZZ_CHECK(l->size() <= searchlist::MaxEntries, "a list of %lld entries", (long long)l->size());

    ini.setFileName(file);
    const QStringList names = sectionNames(ini);
    const qsizetype listHeaders = std::count_if(names.begin(), names.end(), searchlist::isSearchList);
    // Past MaxEntries names a list holds no more; the rest are told, not listed.
    const qsizetype unlisted = names.size() - listHeaders - first.engines.size() - first.groups.size();
    FUZZ_CHECK(unlisted == 0 || first.enginesCut || first.groupsCut,
               "%lld engines, %lld groups and %lld search list headers from %lld sections",
               (long long)first.engines.size(), (long long)first.groups.size(), (long long)listHeaders,
               (long long)names.size());

    // What every other section holds, to compare after the save.
    QStringList others;
    QStringList listings;
    for (const QString &n : names) {
        if (searchlist::isSearchList(n) || others.contains(n, Qt::CaseInsensitive))
            continue;
        ini.setSection(n);
        others << n;
        listings << ini.GetSectionString();
    }

    const searchlist::SaveResult saved = searchlist::save(ini, file, first.searchList);
    FUZZ_CHECK(saved.ok, "saving %lld entries failed: %s", (long long)first.searchList.size(),
               qPrintable(saved.reason));

    const searchlist::Loaded second = searchlist::load(ini, file);
    QStringList once;
    for (const QString &e : first.searchList) {
        const QString back = unquoted(trimmed(e));
        if (!back.isEmpty())
            once << back;
    }
    // The first search list section is read once, whatever headers follow.
    const QStringList expect = listHeaders > 0 ? once : QStringList();
    FUZZ_CHECK(second.searchList == expect, "saved %lld entries, loaded %lld back", (long long)expect.size(),
               (long long)second.searchList.size());
    // A UTF-16LE file that ends after half a code unit has that unit
    // completed before the search list goes behind it: the byte becomes a
    // character of the last line, which may then read otherwise (a header's
    // name, a new header, the last section's lines). The pick lists are
    // those of the file with the unit completed.
    const bool cutUtf16 = bytes.startsWith("\xFF\xFE") && bytes.size() % 2 != 0;
    searchlist::Loaded reference = first;
    if (cutUtf16) {
        const QByteArray completed = workFile("Search.ini.copy");
        writeFresh(completed, bytes + '\0');
        profile::IniFile other;
        reference = searchlist::load(other, QString::fromLocal8Bit(completed));
        removeFile(completed);
    }
    // A file whose only section has no name gives the empty list of names,
    // as a file without sections does; once the save has added the search
    // list, that section is one empty name beside it.
    const bool loneNameless = names.isEmpty() && second.engines.size() + second.groups.size() == 1
        && (second.engines + second.groups).first().isEmpty();
    if (!loneNameless)
        FUZZ_CHECK(second.engines == reference.engines && second.groups == reference.groups,
                   "the save changed the pick lists");

    ini.setFileName(file);
    for (qsizetype i = 0; i < others.size(); ++i) {
        if (cutUtf16 && !names.isEmpty() && others[i].compare(names.last(), Qt::CaseInsensitive) == 0)
            continue;
        ini.setSection(others[i]);
        FUZZ_CHECK(ini.GetSectionString() == listings[i], "the save changed section [%s]", qPrintable(others[i]));
    }
    return 0;
}
