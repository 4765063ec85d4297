#ifndef SCRATCHMOUNT_H
#define SCRATCHMOUNT_H

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>

// A small tmpfs on a folder of the test's own, for a file system that fills
// up. Mounting needs root (as CI runs); elsewhere isMounted() is false and
// error() says why, for the test to skip with. Unmounted when it goes,
// lazily, so that not even a file left open can keep it mounted after a
// failed test.
class ScratchMount
{
public:
    // `size` as mount takes it: "64k", "1m".
    ScratchMount(const QString &path, const QByteArray &size);
    ~ScratchMount();
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QByteArray m_path;
    QString m_error;
    bool m_mounted = false;
};

#endif // SCRATCHMOUNT_H
