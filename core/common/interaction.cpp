/*
 * Shows message boxes and sets the override cursor only on the GUI thread of a suitable
 * application, and falls back to logging otherwise. The four public box functions differ only in
 * the icon they hand to showMessage(), which checks the thread and application, parents the box to
 * topLevelWidget() and shows the arrow cursor through a WaitCursor. WaitCursor and BoolLocker are
 * scope guards whose destructors undo what their constructors set.
 */
#include "interaction.h"
#include "logging_p.h"

#include <QtCore/qthread.h>
#include <QtWidgets/qapplication.h>
#include <QtWidgets/qwidget.h>

namespace {

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool canShowWidgets()
{
    // Boxes need a QApplication; a QGuiApplication alone is enough for the cursor below.
    return onGuiThread() && qobject_cast<QApplication *>(QCoreApplication::instance());
}

bool canSetCursor()
{
    return onGuiThread() && qobject_cast<QGuiApplication *>(QCoreApplication::instance());
}

QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, const QString &text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (!canShowWidgets()) {
        // A console tool or a worker thread: nobody can answer a box, so
        // the text goes to the message channel and the default is the answer.
        qCWarning(lcUi, "%s", qUtf8Printable(text));
        return defaultButton;
    }

    // Pushed on top of any wait cursor and popped when the box closes.
    WaitCursor arrow(Qt::ArrowCursor);
    QMessageBox box(icon, QCoreApplication::applicationName(), text, buttons, topLevelWidget(),
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

QWidget *topLevelWidget()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    QWidget *widget = QApplication::activeModalWidget();
    if (!widget)
        widget = QApplication::activeWindow();
    if (widget && widget->window())
        return widget->window();
    // Only reached when neither a modal widget nor an active window exists, so null is returned.
    return widget;
}

QMessageBox::StandardButton information(const QString &text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    return showMessage(QMessageBox::Information, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(const QString &text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    return showMessage(QMessageBox::Question, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(const QString &text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    return showMessage(QMessageBox::Warning, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(const QString &text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    return showMessage(QMessageBox::Critical, text, buttons, defaultButton);
}

WaitCursor::WaitCursor(Qt::CursorShape shape)
{
    if (canSetCursor())
        QGuiApplication::setOverrideCursor(QCursor(shape));
}

WaitCursor::~WaitCursor()
{
    if (canSetCursor())
        QGuiApplication::restoreOverrideCursor();
}

// The old value is copied before the flag is overwritten, so the destructor restores it even when
// @p value equals it.
BoolLocker::BoolLocker(bool &flag, bool value) : m_flag(&flag), m_previous(flag)
{
    flag = value;
}

BoolLocker::~BoolLocker()
{
    *m_flag = m_previous;
}
