#ifndef ANALYSISRESULT_H
#define ANALYSISRESULT_H

#include "clotcurve.h"
#include "labcore_global.h"
#include "labenums.h"

#include <QtCore/qatomic.h>
#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

// One computed result: its value, optical density, curve, flags, error
// state and bookkeeping. Copies share one record with an atomic count; the
// first write after a copy copies the record (not the text or the points).
class LABCORE_EXPORT AnalysisResult
{
public:
    enum ErrorCode : qint32 {
        NoError = 0,
        InvalidValue = 1,
        UnknownError = 2,
        NullResult = 3,
        NoStandardCurve = 4,
        InvalidStandardCurve = 5,
        StandardCurveSetupError = 6,
        InvalidMethod = 7,
        MissingParameter = 8,
        NotClotted = 9
    };

    // What toString() shows for a valid result; every value other than
    // WithMarkers behaves as ValueOnly.
    enum Format : int { WithMarkers = 0, ValueOnly = 1 };

    struct Data
    {
        constexpr Data() noexcept = default;
        Data(const Data &other);
        Data &operator=(const Data &) = delete;

        QAtomicInt ref {1};
        int id = 0;
        double value = 0.0;
        double od = 0.0;
        int flags = 0;
        ErrorCode error = NullResult;
        QString errorText;
        ClotCurve curve;
        int ch = 0;
        int version = 0;
        int recordId = 0;
    };

    static constexpr double nullValue = 0.0;
    static constexpr double notClottedValue = 999.9;
    static constexpr double invalidOD = 0.0;

    // The record of every default-constructed result. Its count includes
    // one reference of the library's own, so no handle ever frees it.
    static Data shared_null;

    AnalysisResult() noexcept;
    AnalysisResult(double value);
    AnalysisResult(ErrorCode code);
    AnalysisResult(const AnalysisResult &other) noexcept : d(other.d) { d->ref.ref(); }
    AnalysisResult &operator=(const AnalysisResult &other) noexcept
    {
        other.d->ref.ref();
        release();
        d = other.d;
        return *this;
    }
    AnalysisResult &operator=(AnalysisResult &&other) noexcept
    {
        qSwap(d, other.d);
        return *this;
    }
    ~AnalysisResult() { release(); }

    double value() const { return d->value; }
    operator double() const { return d->value; }
    double od() const { return d->od; }
    int id() const { return d->id; }
    int flags() const { return d->flags; }
    int ch() const { return d->ch; }
    int version() const { return d->version; }
    int recordId() const { return d->recordId; }
    ErrorCode error() const { return d->error; }
    ClotCurve curve() const { return d->curve; }

    bool isValid() const { return d->error == NoError; }
    bool isNull() const { return d->error == NullResult; }
    bool isManualTest() const { return testFlag(lab::ManualTest); }
    bool testFlag(lab::ResultFlag flag) const { return (d->flags & flag) != 0; }
    bool isCopyOf(const AnalysisResult &other) const { return d == other.d; }
    QString errorText() const;

    // Sets the value and classifies it: 0.0 (either sign) null, 999.9 not
    // clotted, NaN or an infinity InvalidValue, any other number valid.
    void setValue(double value);
    void setOD(double od);
    void setId(int id);
    void setCh(int ch);
    void setVersion(int version);
    void setRecordId(int recordId);
    void setFlags(int flags);
    void setFlag(lab::ResultFlag flag, bool on = true);
    void setManualTest(bool on = true);
    void setError(ErrorCode code);
    void setErrorText(const QString &text);
    void clearErrorText();
    void setCurve(const ClotCurve &curve);

    // Display text: markers and placeholder texts come from the named
    // settings. A negative precision means the 'g' form with 6 digits.
    QString toString(Format format = WithMarkers, char numberFormat = 'f', int precision = 1) const;
    QString prefix() const;
    QString suffix() const;
    // The value as a double for valid and not-clotted results, else invalid.
    QVariant toVariant() const;

private:
    void detach();
    // Copying and releasing are inline: results are passed by value
    // everywhere, and a copy should cost no more than its count increment.
    void release() noexcept
    {
        if (!d->ref.deref())
            delete d;
    }

    Data *d;
};

#endif // ANALYSISRESULT_H
