// Preloaded (LD_PRELOAD) into the shipped dbupdate by tst_dbupdate: as soon
// as the program installs its message handler, one message of each type goes
// through it, the fatal one last, so that a test sees the log lines the
// handler makes of them.

#include <QtCore/qlogging.h>

#include <dlfcn.h>

#include <cstdlib>

QtMessageHandler qInstallMessageHandler(QtMessageHandler handler)
{
    using Install = QtMessageHandler (*)(QtMessageHandler);
    // The definition this one stands in front of, in QtCore.
    static const auto real = reinterpret_cast<Install>(dlsym(
        RTLD_NEXT, "_Z22qInstallMessageHandlerPFv9QtMsgTypeRK18QMessageLogContextRK7QStringE"));
    if (!real)
        std::abort();
    const QtMessageHandler previous = real(handler);
    if (handler) {
        qDebug("a debug message");
        qInfo("an info message");
        qWarning("a warning message");
        qCritical("a critical message");
        qFatal("a fatal message");
    }
    return previous;
}
