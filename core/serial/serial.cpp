/*
 * Implements Serial as a QIODevice over a POSIX port, passing each operation to SerialPortPosix
 * with the file descriptor kept in m_handle. open() gets the descriptor before QIODevice::open()
 * marks the device open, and close() reverses that order; failures from the helpers arrive as text
 * that becomes errorString().
 */
#include "serial.h"

#include "logging_p.h"
#include "serialport_posix.h"
#include "serialsysfs_posix.h"

#include <QtCore/qfile.h>

#include <cstdint>

namespace {

// All bits set, the handle of a closed device; descriptor() turns it into -1.
void *const invalidHandle = reinterpret_cast<void *>(intptr_t(-1));

} // namespace

Serial::Serial(QObject *parent) : QIODevice(parent), m_handle(invalidHandle) { }

Serial::~Serial()
{
    if (isOpen())
        close();
}

QStringList Serial::EnumDevices()
{
    // decodeName() turns the byte path under the system root into a QString.
    return SerialPortPosix::enumeratePorts(
        QFile::decodeName(SerialPortPosix::sysRoot() + "/class/tty"));
}

void Serial::setFileName(const QString &name)
{
    m_fileName = name;
}

QString Serial::fileName() const
{
    return m_fileName;
}

bool Serial::open()
{
    return open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

bool Serial::open(OpenMode mode)
{
    if (isOpen()) {
        qCWarning(
            lcSerial, "Serial::open: Serial (%s) is already open", m_fileName.toUtf8().constData());
        return false;
    }
    QString error;
    // On failure the helper's error text becomes errorString() and the handle keeps its closed
    // value.
    const int fd = SerialPortPosix::openPort(m_fileName, mode, &error);
    if (fd < 0) {
        setErrorString(error);
        return false;
    }
    m_handle = reinterpret_cast<void *>(intptr_t(fd));
    return QIODevice::open(mode);
}

void Serial::close()
{
    if (!isOpen())
        return;
    // The QIODevice part closes first, so handlers of aboutToClose() still find the port open.
    QIODevice::close();
    SerialPortPosix::closePort(descriptor());
    // Resetting the handle makes handle() and descriptor() report a closed device again.
    m_handle = invalidHandle;
}

bool Serial::setSettings(
    int baudRate, int dataBits, Serial::Parity parity, Serial::StopBits stopBits)
{
    if (!isOpen()) {
        qCWarning(lcSerial, "Serial::setSettings: File is not open");
        return false;
    }
    QString error;
    if (!SerialPortPosix::setLineSettings(
            descriptor(), baudRate, dataBits, parity, stopBits, &error)) {
        setErrorString(error);
        return false;
    }
    return true;
}

bool Serial::setTimeouts(int readInterval, int readTotal, int writeTotal)
{
    QString error;
    if (!SerialPortPosix::setTimeouts(
            descriptor(), {readInterval, readTotal, writeTotal}, &error)) {
        setErrorString(error);
        return false;
    }
    return true;
}

void Serial::clearInputBuffer()
{
    SerialPortPosix::purgeInput(descriptor());
}

void *Serial::handle() const
{
    return m_handle;
}

bool Serial::isSequential() const
{
    return true;
}

qint64 Serial::bytesAvailable() const
{
    // Bytes waiting in the driver plus any that QIODevice holds in its own buffer.
    return SerialPortPosix::pendingInput(descriptor()) + QIODevice::bytesAvailable();
}

qint64 Serial::readData(char *data, qint64 maxSize)
{
    QString error;
    const qint64 done = SerialPortPosix::readPort(descriptor(), data, maxSize, &error);
    // An error sets errorString(), but the count of bytes moved before it is still returned.
    if (!error.isEmpty())
        setErrorString(error);
    return done;
}

qint64 Serial::writeData(const char *data, qint64 maxSize)
{
    QString error;
    const qint64 done = SerialPortPosix::writePort(descriptor(), data, maxSize, &error);
    if (!error.isEmpty())
        setErrorString(error);
    return done;
}

int Serial::descriptor() const
{
    return int(reinterpret_cast<intptr_t>(m_handle));
}
