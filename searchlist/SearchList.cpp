#include "searchlist/SearchList.h"

#include "profile/PrivateProfile.h"

#include <QFile>

#include <algorithm>

namespace searchlist {

namespace {
const QString KeyListCount = QStringLiteral("ListCount");
const QString KeyGroup = QStringLiteral("Group");
const QString KeyFrontUrl = QStringLiteral("FrontURL");
} // namespace

QString numberedKey(std::int32_t n)
{
    // The host numbers its lists "01" .. "09", "10", ..: at least two digits.
    QString key = QString::number(n);
    if (key.size() < 2)
        key.prepend(QLatin1Char('0'));
    return key;
}

EntryKind entryKind(profile::IniFile &ini, const QString &text)
{
    ini.setSection(text);
    if (ini.GetInt(KeyGroup) > 0)
        return EntryKind::Group;
    if (!ini.GetString(KeyFrontUrl).isEmpty())
        return EntryKind::Engine;
    return EntryKind::Comment;
}

Loaded load(profile::IniFile &ini, const QString &path)
{
    Loaded out;
    ini.setFileName(path);
    // One look at the file for the whole load instead of one per key.
    const profile::ReadScope scope(QFile::encodeName(path).constData());

    const QString names = ini.GetSectionNames();
    if (names.isEmpty())
        return out;

    for (const QString &name : names.split(QChar(0))) {
        ini.setSection(name);
        if (name == SearchListSection) {
            const std::int32_t count = ini.GetInt(KeyListCount);
            // Positions are 16-bit: keys beyond the last position the list
            // can hold are never read, so a damaged count cannot hang a load.
            if (count > MaxEntries)
                out.searchListCut = true;
            const std::int32_t last = std::min(count, MaxEntries);
            for (std::int32_t j = 1; j <= last; ++j) {
                QString value = ini.GetString(numberedKey(j));
                if (value.isEmpty())
                    continue;
                if (out.searchList.size() >= MaxEntries) {
                    // A second Search-List section appends to a full list.
                    out.searchListCut = true;
                    break;
                }
                out.searchList.append(std::move(value));
            }
        } else if (ini.GetInt(KeyGroup) > 0) {
            out.groups.append(name);
        } else {
            out.engines.append(name);
        }
    }
    return out;
}

SaveResult save(profile::IniFile &ini, const QString &path, const QStringList &entries)
{
    ini.setFileName(path);
    ini.setSection(SearchListSection);

    // All writes land in one atomic replacement of the file, or none does.
    profile::WriteBatch batch(QFile::encodeName(path).constData());
    ini.WriteSectionString(QString());
    const qsizetype count = std::min<qsizetype>(entries.size(), MaxEntries);
    ini.WriteString(KeyListCount, QString::number(count));
    for (qsizetype i = 0; i < count; ++i)
        ini.WriteString(numberedKey(std::int32_t(i + 1)), entries.at(i));

    const profile::WriteBatch::Result result = batch.commit();
    return {result.ok, result.reason};
}

} // namespace searchlist
