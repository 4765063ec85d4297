#include "outputfile.h"

#include <QtCore/qfile.h>
#include <QtCore/qsavefile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

OutputFile::OutputFile(const QString &name) : m_name(name), m_fileName(name) { }

OutputFile::~OutputFile() = default; // an uncommitted save file takes its temporary file along

bool OutputFile::isStandardOutput() const
{
    return m_name == QLatin1String(StandardOutputName);
}

bool OutputFile::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

bool OutputFile::failWithSystemError(int error)
{
    return fail(QString::fromLocal8Bit(std::strerror(error)));
}

bool OutputFile::check(const FileKind &protectedFile)
{
    if (isStandardOutput())
        return true;
    const FileKind kind = FileKind::of(m_name);
    if (kind.error != 0)
        return failWithSystemError(kind.error);
    if (kind.viaLink && !kind.exists())
        return fail(QStringLiteral("a symbolic link to a missing file"));
    if (kind.exists() && !kind.isRegular())
        return fail(kind.description() + QStringLiteral(", not a regular file"));
    if (kind.isSameFile(protectedFile))
        return fail(QStringLiteral("it is the database being read"));
    // Written through the link: the save file then replaces the file the link
    // leads to, and the link stays.
    m_fileName = kind.viaLink ? kind.target : m_name;
    return true;
}

bool OutputFile::open()
{
    if (isStandardOutput()) {
        auto out = std::make_unique<QFile>();
        if (!out->open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered,
                QFileDevice::DontCloseHandle))
            return fail(out->errorString());
        m_device = std::move(out);
        return true;
    }
    auto file = std::make_unique<QSaveFile>(m_fileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file->errorString());
    m_device = std::move(file);
    return true;
}

bool OutputFile::write(const QByteArray &data)
{
    if (!m_device)
        return fail(QStringLiteral("not open"));
    errno = 0;
    const qint64 written = m_device->write(data);
    if (written == data.size())
        return true;
    // Unbuffered, the device's write is the system's, and errno its reason.
    // A short write that the system did not explain is a full device.
    if (errno != 0)
        return failWithSystemError(errno);
    if (m_device->error() != QFileDevice::NoError)
        return fail(m_device->errorString());
    return failWithSystemError(ENOSPC);
}

bool OutputFile::commit()
{
    if (!m_device)
        return fail(QStringLiteral("not open"));
    if (isStandardOutput())
        return true;
    auto *file = static_cast<QSaveFile *>(m_device.get());
    if (!file->flush())
        return fail(file->errorString());
    // The save file syncs too, but does not look at the result: a full disk
    // that the writes did not see yet shows here, before anything is replaced.
    if (::fsync(file->handle()) != 0 && errno != EINVAL && errno != ENOTSUP)
        return failWithSystemError(errno);
    // Whatever took the name since check() is not replaced by a regular file.
    const FileKind kind = FileKind::of(m_fileName);
    if (kind.exists() && !kind.isRegular())
        return fail(kind.description() + QStringLiteral(", not a regular file"));
    if (!file->commit())
        return fail(file->errorString());
    return true;
}
