#ifndef LABPROFILE_H
#define LABPROFILE_H

#include "commandline.h"
#include "storedvalue.h"

#include <QtCore/qcoreapplication.h>

#include <functional>
#include <optional>

class ProfileTable;

// Runs one command of labprofile. Results go to standard output; every
// failure is one line on standard error and exit status 1, with nothing
// changed.
class LabProfile
{
    Q_DECLARE_TR_FUNCTIONS(LabProfile)

public:
    explicit LabProfile(const CommandLine::Options &options);

    [[nodiscard]] int run();

    static void printError(const QString &message);

private:
    int list();
    int listKnown();
    int get();
    int set();
    int unset();
    int exportSettings();
    int importSettings();

    // Applies the changes in one transaction; prints them, then the note
    // about the running application.
    int apply(ProfileTable *table, const QList<Setting> &changes);
    static QString changeLine(const QString &name, const std::optional<StoredValue> &from,
        const std::optional<StoredValue> &to);
    // Prints the lines of a stored change and the note about the running
    // application.
    int reportChange(const QString &changes);
    bool openTable(ProfileTable *table, bool write);
    // Tells the user that another program holds the write lock.
    std::function<void()> waitingNotice() const;
    bool print(const QByteArray &text);
    int fail(const QString &message);

    CommandLine::Options m_options;
};

#endif // LABPROFILE_H
