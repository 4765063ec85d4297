#ifndef TESTWORKDIR_H
#define TESTWORKDIR_H

#include <QtCore/qstring.h>
#include <QtCore/qtemporarydir.h>

// Makes a fresh temporary directory the working directory for its lifetime,
// so that every test sees its own database files. The directory is made
// under TMPDIR, which the test environment points at memory-backed storage
// unless the test is about durability.
class TestWorkDir
{
public:
    TestWorkDir();
    ~TestWorkDir();

    TestWorkDir(const TestWorkDir &) = delete;
    TestWorkDir &operator=(const TestWorkDir &) = delete;

    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QString m_previous;
    QTemporaryDir m_dir;
    bool m_valid = false;
};

#endif // TESTWORKDIR_H
