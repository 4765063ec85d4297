#ifndef SERIALPORTINFO_P_H
#define SERIALPORTINFO_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the LabCore API. It is the shared record behind
// SerialPortInfo, filled by the platform's port listing. It may change
// from version to version without notice.
//
// We mean it.
//

#include "serialportinfo.h"

#include <QtCore/qshareddata.h>
#include <QtCore/qstring.h>

class SerialPortInfoPrivate : public QSharedData
{
public:
    QString portName;
    QString systemLocation;
    QString byIdLink;
    QString byPathLink;
    QString driver;
    QString serialNumber;
    QString manufacturer;
    QString product;
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool hasVendorId = false;
    bool hasProductId = false;
    bool pseudoTerminal = false;

    // Hands a filled record to a new value, which owns it from then on.
    static SerialPortInfo toInfo(SerialPortInfoPrivate *d) { return SerialPortInfo(d); }
};

#endif // SERIALPORTINFO_P_H
