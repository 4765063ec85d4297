/*
 * Routes Qt's process-wide message handler through one capture at a time. The constructor claims a
 * single atomic slot and installs a static handler. That handler appends messages of the chosen
 * type, with their categories, under the capture's mutex, and passes every other message on to the
 * handler it replaced. stop() puts that handler back and frees the slot; the destructor calls it,
 * so stopping twice does nothing.
 */
#include "messagecapture.h"

#include <QtCore/qglobal.h>

#include <atomic>

namespace {

std::atomic<MessageCapture *> current {nullptr};

} // namespace

MessageCapture::MessageCapture(QtMsgType type) : m_type(type)
{
    MessageCapture *expected = nullptr;
    // The exchange succeeds only while the slot is empty, so a second live capture ends the run
    // through qFatal instead of taking over the first one's messages.
    if (!current.compare_exchange_strong(expected, this))
        qFatal("MessageCapture: another capture is active");
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
    m_active = true;
}

MessageCapture::~MessageCapture()
{
    stop();
}

void MessageCapture::stop()
{
    if (!m_active)
        return;
    qInstallMessageHandler(m_previous);
    current.store(nullptr);
    m_active = false;
}

QStringList MessageCapture::messages() const
{
    QMutexLocker locker(&m_mutex);
    return m_messages;
}

QStringList MessageCapture::categories() const
{
    QMutexLocker locker(&m_mutex);
    return m_categories;
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The handler is static, so it reaches the capture only through the atomic slot; once stop()
    // has cleared the slot, messages are no longer captured.
    MessageCapture *capture = current.load();
    if (capture && type == capture->m_type) {
        QMutexLocker locker(&capture->m_mutex);
        capture->m_messages.append(text);
        capture->m_categories.append(QString::fromLatin1(context.category));
        return;
    }
    if (capture && capture->m_previous)
        capture->m_previous(type, context, text);
    else
        qt_message_output(type, context, text);
}
