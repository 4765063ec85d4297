#ifndef PROFILE_H
#define PROFILE_H

#include "labcore_global.h"

#include <QtCore/qobject.h>
#include <QtCore/qstringlist.h>
#include <QtCore/qvariant.h>
#include <QtGui/qcolor.h>
#include <QtSql/qsqldatabase.h>

/**
 * @file profile.h
 * @brief The settings store and the workstation's database connections.
 */

class ProfilePrivate;

/**
 * @brief Lists the named settings: X(type, name) for each getter/setter pair.
 *
 * Each entry is the C++ type of the setting and its name, which is the
 * getter's name, the setter's name after "set_", and the key of the
 * setting in the settings table. The list is in the order of the cached
 * members of Profile. Applications can use it to walk every named setting,
 * for example to build a settings page:
 *
 * @code
 * #define SHOW_NAME(Type, name) names << QStringLiteral(#name);
 * QStringList names;
 * LABCORE_PROFILE_NAMED_SETTINGS(SHOW_NAME)
 * #undef SHOW_NAME
 * @endcode
 */
#define LABCORE_PROFILE_NAMED_SETTINGS(X)    \
    X(QString, statim_sample_prefix)         \
    X(QString, qc_sample_prefix)             \
    X(QString, result_is_preparing)          \
    X(QString, result_can_not_be_calculated) \
    X(QString, result_is_incubating)         \
    X(QString, result_is_analysing)          \
    X(QString, result_not_clotted)           \
    X(QString, dilution_result_flag)         \
    X(QString, lower_report_limit_flag)      \
    X(QString, upper_report_limit_flag)      \
    X(QString, lower_mark_limit_flag)        \
    X(QString, upper_mark_limit_flag)        \
    X(QString, manual_input_flag)            \
    X(QColor, color_of_waiting)              \
    X(QColor, color_of_dispensing)           \
    X(QColor, color_of_incubating)           \
    X(QColor, color_of_analysing)            \
    X(QColor, color_of_null_result)          \
    X(QString, analysis_display_assay)       \
    X(QString, patient_display_fields)       \
    X(int, max_qc_file)                      \
    X(int, qc_method)                        \
    X(QString, hospital)                     \
    X(bool, is_touch_screen)

/**
 * @brief The process-wide settings store, and the owner of the workstation's
 * four database connections.
 *
 * The store keeps the whole `profile` table of the settings database
 * (name/value rows) in memory. Reads are answered from memory; a change
 * takes effect there immediately, and is saved to the table and announced
 * with valueChanged() only if the caller requests that. Keys are any text; the
 * workstation's keys are paths such as "schedule/test/PT". Values are
 * variants: texts, integers, reals, colours (stored as "#rrggbb") and
 * booleans (stored as 1 or 0).
 *
 * On construction the store registers and opens four SQLite connections,
 * named after their files in the working directory: "profile.db" (the
 * settings; the constructor's file name may differ), "data.db" (holding
 * patients with their results and curves), "qc.db" (the control
 * measurements) and "syslog.db" (the log of the system's events).
 * database(), dataDatabase(), qcDatabase() and syslogDatabase() return
 * them. A database that cannot be opened, or holds no tables, is reported
 * to the user in a warning() box ("无法加载配置文件 %1", "错误的配置文件 %1",
 * "无法打开数据库文件 %1" or "错误的数据库文件 %1", translated in the
 * context "Profile"); the store works on in memory. The connections stay
 * registered after the store is gone; a later store replaces them.
 *
 * Besides the generic access (value(), setValue(), remove()) the store has
 * 24 named, typed settings, listed by LABCORE_PROFILE_NAMED_SETTINGS: a
 * getter such as hospital() and a setter such as set_hospital() for each.
 * A named getter caches its value on its first read, so later reads cost a
 * variant conversion and no lookup; see the group "Named settings".
 *
 * @par Threads
 * Every member may be called from any thread: reads, changes, removals and
 * the named getters and setters. The store belongs to the thread that
 * created it (the GUI thread for instance()), and only that thread may use
 * its database connections. A change with save on the owning thread is
 * written to the table before setValue() or remove() returns; on another
 * thread it is written by the owning thread, in the order of the changes,
 * when that thread's event loop gets to it, and at the latest when the
 * application object or the store goes away. No lock is held while the
 * receivers of valueChanged() or keyRemoved() run, so they may call back
 * into the store or wait for other threads.
 *
 * @par Errors
 * A statement on the settings table that fails is logged as a warning in
 * the category labcore.settings with its source location and the database
 * error; the value stays changed in memory. A store destroyed off its
 * thread with changes still unwritten says how many in a warning of the
 * same category.
 *
 * @code
 * Profile &settings = Profile::instance();
 * settings.setValue(QStringLiteral("schedule/test/PT"), 3, true); // written now
 * const int repeats = settings.value(QStringLiteral("schedule/test/PT"), 1).toInt();
 * settings.set_hospital(QStringLiteral("Central Hospital"), true);
 * @endcode
 */
class LABCORE_EXPORT Profile : public QObject
{
    Q_OBJECT

public:
    /**
     * @brief Returns the process-wide store, created on the first call.
     *
     * The store reads "profile.db" in the working directory and belongs to
     * the thread of that first call, which should be the GUI thread (a
     * start-up problem is shown in a message box). It lives until the
     * process ends; changes that other threads make after the event loop
     * has ended are written while the application object is destroyed.
     * Thread-safe.
     */
    static Profile &instance();

    /** Constructs a store over "profile.db" in the working directory (see the class notes). */
    explicit Profile(QObject *parent = nullptr);
    /** Constructs a store over the settings database @p fileName. */
    explicit Profile(const QString &fileName, QObject *parent = nullptr);
    /**
     * @brief Writes the changes still waiting, then destroys the store.
     *
     * On the owning thread every change is written first. Off it the
     * connection cannot be used: a warning in the category labcore.settings
     * says how many changes are lost. The connections stay registered.
     */
    ~Profile() override;

    /** Returns the connection "profile.db" to the settings database. Use it on the owning thread
     * only. */
    QSqlDatabase database() const;
    /** Returns the connection "data.db" (patients, results, curves). Use it on the owning thread
     * only. */
    QSqlDatabase dataDatabase() const;
    /** Returns the connection "qc.db" (quality control). Use it on the owning thread only. */
    QSqlDatabase qcDatabase() const;
    /** Returns the connection "syslog.db" (system log). Use it on the owning thread only. */
    QSqlDatabase syslogDatabase() const;

    /**
     * @brief Returns the value of @p key, or @p defaultValue when it has none.
     *
     * A key that is not in memory yet gets an empty placeholder (so keys()
     * lists it), which is never written to the table. A row whose value is
     * NULL counts as no value. Thread-safe.
     */
    QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
    /**
     * @brief Returns the value of @p key, else of @p fallbackKey, else @p defaultValue.
     *
     * For settings renamed over time: the old key is read when the new one
     * has no value. Thread-safe.
     */
    QVariant value2(
        const QString &key, const QString &fallbackKey, const QVariant &defaultValue = QVariant());
    /**
     * @brief Sets @p key to @p value in memory and, with @p save, in the table.
     *
     * With @p save the change is announced with valueChanged() and the row is
     * written (see the class notes for when); without it the change lives in
     * memory only and is lost at the next start. An invalid @p value with
     * @p save deletes the row. The value is not compared with the old one:
     * every call writes. Thread-safe.
     */
    void setValue(const QString &key, const QVariant &value, bool save);
    /**
     * @brief Removes @p key from memory and deletes its row.
     *
     * Announced with keyRemoved(), also for a key the store has never seen
     * (its row, if any, is deleted all the same). Thread-safe.
     */
    void remove(const QString &key);
    /** Returns every key in memory, including the placeholders of keys read without a value. */
    QStringList keys() const;

    /**
     * @name Named settings
     *
     * Typed getter/setter pairs whose key is the getter's name (see
     * LABCORE_PROFILE_NAMED_SETTINGS for the list and the types).
     *
     * A getter `T name(const T &defaultValue)` reads the setting once, as
     * value() would (with @p defaultValue when the key has no value), keeps
     * the answer converted to T, and returns that kept value from then on:
     * the default passed on the first read is the one that sticks, and a
     * change made through setValue() or remove() under the same key is not
     * seen. A stored value of another type is converted as QVariant does
     * (text to a number, "#rrggbb" to a colour); one that cannot be
     * converted gives 0, false, empty text or an invalid colour.
     *
     * A setter `void set_name(const T &value, bool save)` changes the kept
     * value and the memory table together, and with @p save announces and
     * writes the row as setValue() does. Colours are stored without alpha.
     *
     * Getters and setters may be called from any thread: a reader sees the
     * value before or after a concurrent set, never a mix, and a first read
     * never overwrites a value that a setter kept meanwhile. After the first
     * read a getter costs about a plain variant conversion.
     *
     * The library itself reads statim_sample_prefix() and
     * qc_sample_prefix() for samplePrefix(), and the markers and texts
     * result_not_clotted(), result_can_not_be_calculated(),
     * dilution_result_flag(), lower_report_limit_flag(),
     * upper_report_limit_flag(), lower_mark_limit_flag(),
     * upper_mark_limit_flag() and manual_input_flag() for
     * AnalysisResult::toString().
     */
    ///@{
#define LABCORE_PROFILE_DECLARE_ACCESSORS(Type, name) \
    Type name(const Type &defaultValue);              \
    void set_##name(const Type &value, bool save);
    LABCORE_PROFILE_NAMED_SETTINGS(LABCORE_PROFILE_DECLARE_ACCESSORS)
#undef LABCORE_PROFILE_DECLARE_ACCESSORS
    ///@}

Q_SIGNALS:
    /**
     * @brief Announces a change of @p key to @p value made with save.
     *
     * Emitted by the thread that made the change, after memory changed.
     * The store writes the row from its own connection to this signal;
     * other receivers run without any lock of the store held.
     */
    void valueChanged(const QString &key, const QVariant &value);
    /** Announces that remove() removed @p key; emitted like valueChanged(). */
    void keyRemoved(const QString &key);

private Q_SLOTS:
    void saveValue(const QString &key, const QVariant &value);
    void removeKey(const QString &key);

private:
    Q_DISABLE_COPY(Profile)

    void init(const QString &fileName);

#define LABCORE_PROFILE_DECLARE_MEMBER(Type, name) QVariant m_##name;
    LABCORE_PROFILE_NAMED_SETTINGS(LABCORE_PROFILE_DECLARE_MEMBER)
#undef LABCORE_PROFILE_DECLARE_MEMBER

    ProfilePrivate *d;
};

#endif // PROFILE_H
