// Saves two long search lists into the file named by its argument, in turn,
// until it is killed, and prints "saved" after each save. The crash test of
// the save drives it.

#include "profile/IniFile.h"
#include "searchlist/SearchList.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QStringList lists[2];
    for (int i = 0; i < 20000; ++i) {
        lists[0] << QStringLiteral("a") + QString::number(i);
        lists[1] << QStringLiteral("b") + QString::number(i);
    }
    profile::IniFile ini;
    for (unsigned n = 0;; ++n) {
        if (!searchlist::save(ini, path, lists[n % 2]).ok)
            return 1;
        std::fputs("saved\n", stdout);
        std::fflush(stdout);
    }
}
