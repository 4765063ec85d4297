/*
 * Lists each database with its target version, whether its step copies tables, and a factory that
 * builds its upgrader; the list is built once, on first use.
 */
#include "upgrade.h"

#include "updatedata.h"
#include "updateprofile.h"
#include "updateqc.h"
#include "updatesyslog.h"

namespace {

template<typename Upgrader> std::unique_ptr<UpdateBase> createUpgrader()
{
    return std::make_unique<Upgrader>();
}

} // namespace

const QList<Upgrade> &Upgrade::all()
{
    static const QList<Upgrade> upgrades = {
        {"profile.db", 4, true, createUpgrader<UpdateProfile>},
        {"data.db", 3, true, createUpgrader<UpdateData>},
        {"qc.db", 0, false, createUpgrader<UpdateQc>},
        {"syslog.db", 1, false, createUpgrader<UpdateSyslog>},
    };
    return upgrades;
}
