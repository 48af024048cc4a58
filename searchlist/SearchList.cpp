#include "searchlist/SearchList.h"

#include "profile/Cp932.h"

#include <QFile>

#include <algorithm>

namespace searchlist {

QString numberedKey(std::int32_t n)
{
    // The host numbers its lists "01" .. "09", "10", ..: at least two digits.
    QString key = QString::number(n);
    if (key.size() < NumberedKeyDigits)
        key.prepend(QString(NumberedKeyDigits - key.size(), QLatin1Char('0')));
    return key;
}

bool isSearchList(const QString &section)
{
    return section.compare(SearchListSection, Qt::CaseInsensitive) == 0;
}

NumberedList readNumberedList(const profile::IniFile &ini)
{
    NumberedList out;
    const std::int32_t count = ini.GetInt(KeyListCount);
    // Positions are 16-bit: keys beyond the last position a list can hold
    // are never read.
    out.cut = count > MaxEntries;
    // One read of all the keys, each value as GetString gives it.
    QStringList values = ini.GetNumberedStrings(std::min(count, MaxEntries), NumberedKeyDigits);
    values.removeAll(QString());
    out.values = std::move(values);
    return out;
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

QString engineLine(profile::IniFile &ini, const QString &engine)
{
    ini.setSection(engine);
    QString line = ini.GetString(KeyFrontUrl);
    line += QStringLiteral("検索文字列");
    if (ini.GetInt(KeyEncode) > 0)
        line += QStringLiteral("(エンコード)");
    line += ini.GetString(KeyBackUrl);
    return line;
}

QString groupLine(profile::IniFile &ini, const QString &group)
{
    ini.setSection(group);
    const PinnedFile pin(ini);
    return readNumberedList(ini).values.join(QStringLiteral(", "));
}

PinnedFile::PinnedFile(const profile::IniFile &ini)
{
    const QByteArray file = QFile::encodeName(ini.FileName());
    if (!file.isEmpty())
        m_scope.emplace(file.constData());
}

Loaded load(profile::IniFile &ini, const QString &path)
{
    Loaded out;
    const QByteArray file = QFile::encodeName(path);
    out.status = profile::checkFile(file.constData());
    out.recoveryCopy = QFile::decodeName(profile::recoveryCopyOf(file.constData()));
    if (out.status.kind == profile::FileStatus::Kind::Unreadable)
        return out;

    ini.setFileName(path);
    // One look at the file for the whole load instead of one per key.
    const profile::ReadScope scope(file.constData());

    const QString names = ini.GetSectionNames();
    if (names.isEmpty())
        return out;

    const QStringList sections = names.split(QChar(0));
    // Every section's Group in one read, as GetInt of each name gives it.
    const QList<std::int32_t> groupValues = ini.GetIntOfSections(KeyGroup);
    const bool oneForOne = groupValues.size() == sections.size();
    bool listRead = false;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const QString &name = sections.at(i);
        // The host's search list is the first section of that name in any
        // letter case, and every later header of that name leads the reads
        // back to it: it is read once and none of them is an engine or a
        // group, else each open and save would copy it once more.
        if (isSearchList(name)) {
            if (!listRead) {
                ini.setSection(name);
                NumberedList list = readNumberedList(ini);
                out.searchList = std::move(list.values);
                out.searchListCut = list.cut;
                listRead = true;
            }
            continue;
        }
        ini.setSection(name);
        const bool group = (oneForOne ? groupValues.at(i) : ini.GetInt(KeyGroup)) > 0;
        QStringList &to = group ? out.groups : out.engines;
        if (to.size() < MaxEntries)
            to.append(name);
        else
            (group ? out.groupsCut : out.enginesCut) = true;
    }
    return out;
}

qsizetype firstUnwritable(QStringView entry)
{
    // One look at each character: a save checks every entry.
    return profile::cp932::firstUnencodable(entry, 1u << 0 | 1u << '\r' | 1u << '\n');
}

SaveResult save(profile::IniFile &ini, const QString &path, const QStringList &entries)
{
    const qsizetype count = std::min<qsizetype>(entries.size(), MaxEntries);
    for (qsizetype i = 0; i < count; ++i) {
        if (const qsizetype at = firstUnwritable(entries.at(i)); at != -1)
            return {false, QString(), i, at};
    }

    ini.setFileName(path);
    ini.setSection(SearchListSection);

    // All writes land in one atomic replacement of the file, or none does.
    profile::WriteBatch batch(QFile::encodeName(path).constData());
    ini.WriteSectionString(QString());
    ini.WriteString(KeyListCount, QString::number(count));
    // One write of all the numbered keys, as one WriteString per entry in
    // order would make them.
    ini.WriteNumberedStrings(count == entries.size() ? entries : entries.first(count), NumberedKeyDigits);

    const profile::WriteBatch::Result result = batch.commit();
    return {result.ok, result.reason};
}

} // namespace searchlist
