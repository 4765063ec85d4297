/*
 * Enters a fresh temporary directory, is marked valid only once both checks pass, and returns to
 * the previous directory on destruction.
 */
#include "testworkdir.h"

#include <QtCore/qdir.h>
#include <QtTest/qtest.h>

TestWorkDir::TestWorkDir() : m_previous(QDir::currentPath())
{
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    QVERIFY2(QDir::setCurrent(m_dir.path()), qPrintable(m_dir.path()));
    m_valid = true;
}

TestWorkDir::~TestWorkDir()
{
    QDir::setCurrent(m_previous);
}
