/*
 * Declares the data.db upgrader. update() runs the moves to versions 1, 2 and 3 in order, and the
 * version 3 move is undone through abandonVersion3 when it fails.
 */
#ifndef UPDATEDATA_H
#define UPDATEDATA_H

#include "updatebase.h"

// Brings data.db (patients, results, curves, details) to version 3.
class UpdateData : public UpdateBase
{
    Q_OBJECT
public:
    explicit UpdateData(QObject *parent = nullptr);

    bool update() override;

private:
    bool upgradeToVersion1();
    void upgradeToVersion2();
    bool upgradeToVersion3();

    bool sourceExists(const QString &name);
    bool abandonVersion3(const QString &reason, bool rollBack = true);
};

#endif // UPDATEDATA_H
