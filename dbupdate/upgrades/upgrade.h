#ifndef UPGRADE_H
#define UPGRADE_H

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>

#include <memory>

class UpdateBase;

// One database of the working directory and the upgrader that brings it to
// its current version.
struct Upgrade
{
    const char *fileName;
    int targetVersion; // 0: the step writes no version and changes nothing
    // The step copies tables into new ones, which for a while take their
    // space twice.
    bool copiesTables;
    std::unique_ptr<UpdateBase> (*create)();

    QString name() const { return QString::fromLatin1(fileName); }

    // The four upgrades in the order they run: profile.db, data.db, qc.db,
    // syslog.db.
    static const QList<Upgrade> &all();
};

#endif // UPGRADE_H
