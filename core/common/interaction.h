#ifndef INTERACTION_H
#define INTERACTION_H

/**
 * @file interaction.h
 * @brief Message boxes, the wait cursor and a scoped flag.
 *
 * The message boxes and the cursor belong to the GUI thread. Called
 * anywhere else, or in a program without a QApplication (a console tool, a
 * test), they do not block: a box's text is logged as a warning in the
 * category labcore.ui and its default button is the answer, and the cursor
 * is left alone.
 */

#include "labcore_global.h"

#include <QtCore/qnamespace.h>
#include <QtCore/qstring.h>
#include <QtWidgets/qmessagebox.h>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

/**
 * @brief Returns the window that the library's dialogs are parented to.
 *
 * That is the window of the active modal widget, else the window of the
 * active window, else null (also without a QApplication). Call it on the
 * GUI thread.
 */
LABCORE_EXPORT QWidget *topLevelWidget();

/**
 * @brief Shows @p text in a modal information box and returns the button pressed.
 *
 * The box is parented to topLevelWidget(), titled with the application's
 * name, offers @p buttons and preselects @p defaultButton (none for
 * QMessageBox::NoButton). It blocks until the user answers, and the arrow
 * cursor is shown meanwhile even under a WaitCursor.
 *
 * Off the GUI thread or without a QApplication no box can be shown: the
 * text is logged as a warning (category labcore.ui) and @p defaultButton is
 * returned at once.
 *
 * @code
 * if (question(QObject::tr("删除所选结果？"), QMessageBox::Yes | QMessageBox::No,
 *             QMessageBox::No) == QMessageBox::Yes)
 *     removeSelection();
 * @endcode
 */
LABCORE_EXPORT QMessageBox::StandardButton information(const QString &text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
/**
 * @brief Shows @p text in a modal question box and returns the button pressed.
 *
 * Behaves as information() in every other respect.
 */
LABCORE_EXPORT QMessageBox::StandardButton question(const QString &text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
/**
 * @brief Shows @p text in a modal warning box and returns the button pressed.
 *
 * Behaves as information() in every other respect. The settings store uses
 * it to report databases that cannot be opened.
 */
LABCORE_EXPORT QMessageBox::StandardButton warning(const QString &text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
/**
 * @brief Shows @p text in a modal critical-error box and returns the button pressed.
 *
 * Behaves as information() in every other respect. load_script() uses it
 * to report a script's uncaught exception.
 */
LABCORE_EXPORT QMessageBox::StandardButton critical(const QString &text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

/**
 * @brief Shows an override cursor for as long as the object lives.
 *
 * The constructor pushes the cursor onto the application's override-cursor
 * stack and the destructor pops it, so a scope shows the wait cursor
 * however it is left:
 *
 * @code
 * {
 *     WaitCursor busy;
 *     importResults(fileName); // the wait cursor is shown meanwhile
 * }
 * @endcode
 *
 * Only the GUI thread of a QGuiApplication touches the cursor stack; an
 * object made on any other thread, or without such an application, does
 * nothing.
 */
class LABCORE_EXPORT WaitCursor
{
public:
    /** Pushes an override cursor of @p shape (on the GUI thread only). */
    explicit WaitCursor(Qt::CursorShape shape = Qt::WaitCursor);
    /** Pops the cursor that the constructor pushed. */
    ~WaitCursor();

    /// Not copyable: each object stands for exactly one entry on the
    /// cursor stack, and a copy would pop an entry it never pushed.
    WaitCursor(const WaitCursor &) = delete;
    /// Does nothing: both objects keep the one entry each already stands for.
    WaitCursor &operator=(const WaitCursor &) { return *this; }
};

/**
 * @brief Sets a flag for as long as the object lives.
 *
 * The constructor stores the flag's value and sets it to @p value; the
 * destructor puts the stored value back, so nested guards restore their
 * flags in the right order. The flag must outlive the guard. A guard and
 * its flag belong to one thread.
 *
 * @code
 * BoolLocker updating(m_updating); // m_updating is true until the scope ends
 * @endcode
 */
class LABCORE_EXPORT BoolLocker
{
public:
    /** Remembers the current value of @p flag, then sets it to @p value. */
    explicit BoolLocker(bool &flag, bool value = true);
    /** Gives the flag back the value it had when the guard was made. */
    ~BoolLocker();

    /// Not copyable: two guards would both restore one flag.
    BoolLocker(const BoolLocker &) = delete;
    /// Not assignable, for the same reason.
    BoolLocker &operator=(const BoolLocker &) = delete;

private:
    bool *m_flag;
    bool m_previous;
};

#endif // INTERACTION_H
