#ifndef ANALYSISRESULT_H
#define ANALYSISRESULT_H

#include "clotcurve.h"
#include "labcore_global.h"
#include "labenums.h"

#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

#include <utility>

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

    static constexpr double nullValue = 0.0;
    static constexpr double notClottedValue = 999.9;
    static constexpr double invalidOD = 0.0;

    AnalysisResult() noexcept;
    AnalysisResult(double value);
    AnalysisResult(ErrorCode code);
    AnalysisResult(const AnalysisResult &other) noexcept;
    AnalysisResult(AnalysisResult &&other) noexcept;
    AnalysisResult &operator=(const AnalysisResult &other) noexcept;
    QT_MOVE_ASSIGNMENT_OPERATOR_IMPL_VIA_PURE_SWAP(AnalysisResult)
    ~AnalysisResult();

    void swap(AnalysisResult &other) noexcept { std::swap(d, other.d); }

    double value() const noexcept;
    operator double() const noexcept;
    double od() const noexcept;
    int id() const noexcept;
    int flags() const noexcept;
    int ch() const noexcept;
    int version() const noexcept;
    int recordId() const noexcept;
    ErrorCode error() const noexcept;
    ClotCurve curve() const noexcept;

    bool isValid() const noexcept;
    bool isNull() const noexcept;
    bool isManualTest() const noexcept;
    bool testFlag(lab::ResultFlag flag) const noexcept;
    bool isCopyOf(const AnalysisResult &other) const noexcept { return d == other.d; }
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
    [[nodiscard]] QString toString(
        Format format = WithMarkers, char numberFormat = 'f', int precision = 1) const;
    [[nodiscard]] QString prefix() const;
    [[nodiscard]] QString suffix() const;
    // The value as a double for valid and not-clotted results, else invalid.
    [[nodiscard]] QVariant toVariant() const;

private:
    // The shared record and the record of every default-constructed result
    // are the library's own (analysisresult_p.h).
    struct Data;
    friend class AnalysisResultPrivate;
    Q_DECL_HIDDEN static Data shared_null;

    void detach();
    void release() noexcept;

    Data *d;
};

Q_DECLARE_SHARED(AnalysisResult)

#endif // ANALYSISRESULT_H
