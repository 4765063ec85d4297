/*
 * Mounts a size-limited tmpfs on a directory, but only as root, and keeps the first reason for
 * giving up in m_error. It is unmounted on destruction only if the mount succeeded.
 */
#include "scratchmount.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

ScratchMount::ScratchMount(const QString &path, const QByteArray &size)
    : m_path(QFile::encodeName(path))
{
    if (::geteuid() != 0) {
        m_error = QStringLiteral("mounting a tmpfs needs root");
        return;
    }
    if (!QDir().mkpath(path)) {
        m_error = QStringLiteral("cannot make %1").arg(path);
        return;
    }
    const QByteArray options = "size=" + size + ",mode=0755";
    if (::mount("tmpfs", m_path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        != 0) {
        m_error = QStringLiteral("cannot mount a tmpfs here: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

ScratchMount::~ScratchMount()
{
    // MNT_DETACH unmounts lazily, so a file still open in the tmpfs cannot make the unmount fail.
    if (m_mounted)
        ::umount2(m_path.constData(), MNT_DETACH);
}
