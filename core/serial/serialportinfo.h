#ifndef SERIALPORTINFO_H
#define SERIALPORTINFO_H

#include "labcore_global.h"

#include <QtCore/qlist.h>
#include <QtCore/qshareddata.h>
#include <QtCore/qstring.h>

/*!
    \file serialportinfo.h
    \brief What the system knows about its serial ports, and the lookup of
    a USB adapter by a lasting identity.
*/

class SerialPortInfoPrivate;
// The shared record is complete only inside the library: its release is
// compiled there, so that code which copies and moves values needs only
// this header.
QT_DECLARE_QSDP_SPECIALIZATION_DTOR_WITH_EXPORT(SerialPortInfoPrivate, LABCORE_EXPORT)

/*!
    \brief What the system knows about one serial port: its name, the links
    that stay the same across reboots, and for a USB adapter who made it.

    USB serial adapters are numbered in the order they appear (ttyUSB0,
    ttyACM1), so after a reboot or a replug the same name may lead to
    another instrument. availablePorts() describes every port, and
    findPort() turns a lasting identity of an adapter (its serial number,
    its vendor and product ids, or its link under /dev/serial/by-id) into
    the name it has now:

    \code
    serial.setFileName(SerialPortInfo::findPort(QStringLiteral("A10K5X2B")));
    if (!serial.open())
        ...; // not plugged in, or more than one adapter answers to it
    \endcode

    On Linux the details come from sysfs (/sys/class/tty and, for a USB
    port, the USB device above it) and from the links udev makes under
    /dev/serial. A field the system does not give, or gives in a form no
    kernel writes (unreadable, too long, not text, ids that are not
    hexadecimal numbers), is empty; listing never fails as a whole.

    A value says what was true when it was made; it is not updated when
    adapters come and go. Copies share their data.

    \b Thread-safety: the static functions may be called from any thread;
    a value may be copied across threads.
*/
class LABCORE_EXPORT SerialPortInfo
{
public:
    /*!
        \brief A null value: no port, every field empty.
    */
    SerialPortInfo();
    /*! \brief A copy that shares \a other's data. */
    SerialPortInfo(const SerialPortInfo &other);
    /*! \brief Takes \a other's data; \a other becomes null. */
    SerialPortInfo(SerialPortInfo &&other) noexcept = default;
    /*! \brief Releases the data; the last copy frees it. */
    ~SerialPortInfo();
    /*! \brief Shares \a other's data. */
    SerialPortInfo &operator=(const SerialPortInfo &other);
    /*! \brief Swaps the data of this value and \a other. */
    QT_MOVE_ASSIGNMENT_OPERATOR_IMPL_VIA_PURE_SWAP(SerialPortInfo)
    /*! \brief Swaps this value with \a other; never fails. */
    void swap(SerialPortInfo &other) noexcept { d.swap(other.d); }

    /*!
        \brief True for a default-constructed value, which names no port
        (every field is empty), and for a value moved from.
    */
    [[nodiscard]] bool isNull() const;

    /*!
        \brief The name to give Serial::setFileName(): the same name
        Serial::EnumDevices() lists (ttyUSB0, ttyS0), or pts/N for a
        pseudo-terminal.
    */
    [[nodiscard]] QString portName() const;

    /*!
        \brief The port's device node: /dev/ followed by portName().
    */
    [[nodiscard]] QString systemLocation() const;

    /*!
        \brief The link under /dev/serial/by-id that points at the port,
        named after the adapter's make and serial number; empty when udev
        made none (on-board ports, pseudo-terminals, systems without udev).
        Where several links point at the port, the first in name order.
    */
    [[nodiscard]] QString byIdLink() const;

    /*!
        \brief The link under /dev/serial/by-path that points at the port,
        named after the USB socket or bus position it is attached to; empty
        when there is none.
    */
    [[nodiscard]] QString byPathLink() const;

    /*!
        \brief The name of the kernel driver bound to the port (ftdi_sio,
        cdc_acm, serial8250...); empty for a pseudo-terminal.
    */
    [[nodiscard]] QString driver() const;

    /*!
        \brief True for a pseudo-terminal (/dev/pts/N), which stands for a
        program rather than a line.
    */
    [[nodiscard]] bool isPseudoTerminal() const;

    /*!
        \brief True when the port belongs to a USB device that gave a valid
        vendor id; vendorIdentifier() is 0 otherwise.
    */
    [[nodiscard]] bool hasVendorIdentifier() const;
    /*! \brief The USB vendor id; 0 when hasVendorIdentifier() is false. */
    [[nodiscard]] quint16 vendorIdentifier() const;

    /*!
        \brief True when the port belongs to a USB device that gave a valid
        product id; productIdentifier() is 0 otherwise.
    */
    [[nodiscard]] bool hasProductIdentifier() const;
    /*! \brief The USB product id; 0 when hasProductIdentifier() is false. */
    [[nodiscard]] quint16 productIdentifier() const;

    /*!
        \brief The USB device's serial number as the device reports it;
        empty when it reports none. Cheap adapters may all report the same
        one.
    */
    [[nodiscard]] QString serialNumber() const;

    /*!
        \brief The USB device's manufacturer text; empty when it has none.
    */
    [[nodiscard]] QString manufacturer() const;

    /*!
        \brief The USB device's product text; empty when it has none.
    */
    [[nodiscard]] QString product() const;

    /*!
        \brief Every serial port present: first the ports of
        Serial::EnumDevices(), in its order, then the pseudo-terminals in
        the order of their numbers.

        Reads the system each time it is called. An unreadable system gives
        an empty or shorter list, never an error.
    */
    [[nodiscard]] static QList<SerialPortInfo> availablePorts();

    /*!
        \brief The current portName() of the one port that answers to
        \a identity; empty when none does or when more than one does.

        \a identity, with surrounding blanks ignored, is one of:
        - an absolute path: a link such as
            /dev/serial/by-id/usb-FTDI_FT232R_A10K5X2B-if00-port0, or a link
            of one's own to it (followed through up to eight links), or a
            device node such as /dev/ttyUSB0;
        - four hexadecimal digits, a colon and four more (0403:6001): the
            USB vendor and product ids, in either case;
        - anything else: a USB serial number, compared exactly.

        Two adapters of one model match the same ids, and some makers give
        every adapter the same serial number: rather than guess, the lookup
        then returns nothing and logs a warning naming the ports
        (category "labcore.serial.ports"), so that the application asks
        for a more precise identity instead of opening the wrong
        instrument.
    */
    [[nodiscard]] static QString findPort(const QString &identity);

private:
    friend class SerialPortInfoPrivate;
    explicit SerialPortInfo(SerialPortInfoPrivate *dd);

    QSharedDataPointer<SerialPortInfoPrivate> d;
};

Q_DECLARE_SHARED(SerialPortInfo)

#endif // SERIALPORTINFO_H
