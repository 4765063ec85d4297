#ifndef ANALYSISRESULT_H
#define ANALYSISRESULT_H

#include "clotcurve.h"
#include "labcore_global.h"
#include "labenums.h"

#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

#include <utility>

/**
 * @file analysisresult.h
 * @brief The value type of one analysis result.
 */

/**
 * @brief One computed result of the analyser, with its text for display.
 *
 * A result carries the number (a clotting time or a computed value), the
 * optical density that belongs to it, the curve it was computed from, flag
 * bits (lab::ResultFlag) that select the markers of its text, an error
 * state with an optional text of the caller's, and four integers that Core
 * keeps for the application (identifier, channel, version, record id).
 *
 * Setting the value classifies it: 0.0 makes the result null, 999.9
 * (notClottedValue) a sample that did not clot, NaN or an infinity an
 * invalid value, and any other number a valid result.
 *
 * AnalysisResult is an implicitly shared value type. Copying costs one
 * atomic increment; the first write to a copy gives it a record of its own
 * (sharing the curve's points and the text). All default-constructed
 * results share one null record. Different objects may be used from
 * different threads at the same time, including copies of one another; one
 * object must not be written from two threads at once. toString(),
 * prefix() and suffix() read the markers from Profile::instance() and may
 * be called from any thread.
 *
 * No operation throws; errors are part of the result's state.
 *
 * @code
 * AnalysisResult result(12.3);
 * result.setFlag(lab::UpperMarkLimit);
 * label->setText(result.toString()); // "12.3 ↑" with the default markers
 * @endcode
 */
class LABCORE_EXPORT AnalysisResult
{
public:
    /** @brief The error state of a result. */
    enum ErrorCode : qint32 {
        NoError = 0, ///< A valid result.
        InvalidValue = 1, ///< The value is not a number or infinite.
        UnknownError = 2, ///< An error of unknown cause; also set by setErrorText().
        NullResult = 3, ///< No value yet: a default-constructed result or a value of 0.
        NoStandardCurve = 4, ///< No standard (calibration) curve for the calculation.
        InvalidStandardCurve = 5, ///< The standard curve is not valid.
        StandardCurveSetupError = 6, ///< The standard curve is set up wrongly.
        InvalidMethod = 7, ///< The calculation method is not valid.
        MissingParameter = 8, ///< A parameter the calculation needs is missing.
        NotClotted = 9 ///< The sample did not clot.
    };

    /**
     * @brief What toString() shows for a valid result.
     *
     * Any value other than WithMarkers behaves as ValueOnly.
     */
    enum Format : int {
        WithMarkers = 0, ///< The number between the markers its flags select.
        ValueOnly = 1 ///< The number alone.
    };

    /** The value of a result without one; setValue(nullValue) makes the result null. */
    static constexpr double nullValue = 0.0;
    /** The value that stands for a sample that did not clot. */
    static constexpr double notClottedValue = 999.9;
    /** The optical density of a result that has none. */
    static constexpr double invalidOD = 0.0;

    /** Constructs a null result (NullResult, value 0); shares the null record and allocates
     * nothing. */
    AnalysisResult() noexcept;
    /** Constructs a result of @p value, classified as by setValue(). */
    AnalysisResult(double value);
    /** Constructs a result in the error state @p code, with value 0 and no error text. */
    AnalysisResult(ErrorCode code);
    /** Constructs a copy of @p other that shares its record. */
    AnalysisResult(const AnalysisResult &other) noexcept;
    /** Moves @p other's record into a new result; @p other becomes a null result. */
    AnalysisResult(AnalysisResult &&other) noexcept;
    /** Makes this result share @p other's record and releases the one held before. */
    AnalysisResult &operator=(const AnalysisResult &other) noexcept;
    /** Swaps the records of this result and @p other. */
    QT_MOVE_ASSIGNMENT_OPERATOR_IMPL_VIA_PURE_SWAP(AnalysisResult)
    /** Releases the record; the last result that shares it frees it. */
    ~AnalysisResult();

    /** Swaps this result with @p other; never fails. */
    void swap(AnalysisResult &other) noexcept { std::swap(d, other.d); }

    /** Returns the value. */
    double value() const noexcept;
    /** Returns the value, so that a result reads as a number. */
    operator double() const noexcept;
    /** Returns the optical density (invalidOD when none was set). */
    double od() const noexcept;
    /** Returns the identifier the application set; Core does not interpret it. */
    int id() const noexcept;
    /** Returns the flag bits, an OR of lab::ResultFlag values and any bits of the application's. */
    int flags() const noexcept;
    /** Returns the channel the result was measured on; Core does not interpret it. */
    int ch() const noexcept;
    /** Returns the result's version, the one stored beside its curve (ClotCurve::save()). */
    int version() const noexcept;
    /** Returns the record id the application set; Core does not interpret it. */
    int recordId() const noexcept;
    /** Returns the error state. */
    ErrorCode error() const noexcept;
    /** Returns the curve the result was computed from (a shared copy). */
    ClotCurve curve() const noexcept;

    /** Returns true when the error state is NoError. */
    bool isValid() const noexcept;
    /** Returns true when the error state is NullResult. */
    bool isNull() const noexcept;
    /** Returns true when the flag lab::ManualTest is set. */
    bool isManualTest() const noexcept;
    /** Returns true when the flags and @p flag have a bit in common. */
    bool testFlag(lab::ResultFlag flag) const noexcept;
    /**
     * @brief Returns true when this result and @p other share one record.
     *
     * That holds for a copy until either is written, and for any two
     * default-constructed results.
     */
    bool isCopyOf(const AnalysisResult &other) const noexcept { return d == other.d; }
    /**
     * @brief Returns the text of the error state.
     *
     * A text set with setErrorText() comes first; otherwise the built-in
     * text of the error code, translated in the context "QObject" (for
     * example "结果为空" for NullResult). NoError, NotClotted and codes
     * outside the enumeration have no built-in text and give empty text.
     */
    QString errorText() const;

    /**
     * @brief Sets the value and classifies it.
     *
     * Exactly 0.0 (of either sign) makes the result null (NullResult),
     * notClottedValue NotClotted, NaN or an infinity InvalidValue, and any
     * other number a valid result (NoError). An error text stays.
     */
    void setValue(double value);
    /** Sets the optical density. */
    void setOD(double od);
    /** Sets the identifier. */
    void setId(int id);
    /** Sets the channel. */
    void setCh(int ch);
    /** Sets the version. */
    void setVersion(int version);
    /** Sets the record id. */
    void setRecordId(int recordId);
    /** Replaces all flag bits by @p flags. */
    void setFlags(int flags);
    /** Sets the bits of @p flag when @p on is true, else clears them. */
    void setFlag(lab::ResultFlag flag, bool on = true);
    /** Sets or clears lab::ManualTest. */
    void setManualTest(bool on = true);
    /** Sets the error state to @p code and clears the error text; the value stays. */
    void setError(ErrorCode code);
    /** Sets an error text of the caller's, which errorText() returns; the state becomes
     * UnknownError. */
    void setErrorText(const QString &text);
    /** Clears the caller's error text; the error state stays. */
    void clearErrorText();
    /** Replaces the curve. */
    void setCurve(const ClotCurve &curve);

    /**
     * @brief Returns the result as the workstation shows it.
     *
     * A valid result gives its number, formatted by QString::number() with
     * @p numberFormat and @p precision (a negative precision means the 'g'
     * form with 6 digits); with WithMarkers, prefix() and a space come
     * before it and a space and suffix() after it, each only when not
     * empty. A sample that did not clot gives the named setting
     * Profile::result_not_clotted() (by default "不凝"), a null result empty
     * text, and any other error Profile::result_can_not_be_calculated()
     * (by default "---.-"). The defaults are translated in the context
     * "Profile" when used.
     *
     * Reads Profile::instance(), which it creates on first use; may be
     * called from any thread.
     */
    [[nodiscard]] QString toString(
        Format format = WithMarkers, char numberFormat = 'f', int precision = 1) const;
    /**
     * @brief Returns the markers shown before the value.
     *
     * In this order: the manual-input marker (lab::ManualInput, default
     * "M"), the dilution marker (lab::DilutionResult, "!"), and the
     * report-limit marker, "<" for lab::LowerReportLimit or else ">" for
     * lab::UpperReportLimit. Each comes from its named setting of Profile,
     * the default translated in the context "Profile". May be called from
     * any thread.
     */
    [[nodiscard]] QString prefix() const;
    /**
     * @brief Returns the marker shown after the value.
     *
     * "↓" for lab::LowerMarkLimit, else "↑" for lab::UpperMarkLimit, else
     * empty text; from the named settings as in prefix().
     */
    [[nodiscard]] QString suffix() const;
    /** Returns the value as a double for valid and not-clotted results, else an invalid QVariant.
     */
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
