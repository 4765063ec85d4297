#ifndef MESSAGECAPTURE_H
#define MESSAGECAPTURE_H

#include <QtCore/qlogging.h>
#include <QtCore/qmutex.h>
#include <QtCore/qstringlist.h>

// Collects the messages of one type (warnings by default) written while it
// lives, from any thread; other messages go on to the handler it replaced.
// One capture at a time.
class MessageCapture
{
public:
    explicit MessageCapture(QtMsgType type = QtWarningMsg);
    ~MessageCapture();

    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList messages() const;
    // The logging category of each message, in the same order.
    QStringList categories() const;
    // Stops capturing early, so that the test's own checks are not captured.
    void stop();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QtMsgType m_type;
    QtMessageHandler m_previous = nullptr;
    bool m_active = false;
    mutable QMutex m_mutex;
    QStringList m_messages;
    QStringList m_categories;
};

#endif // MESSAGECAPTURE_H
