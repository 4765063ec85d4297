#ifndef LABENUMS_H
#define LABENUMS_H

/**
 * @file labenums.h
 * @brief The enumerations that results, settings and helpers share.
 */

/**
 * @brief The enumerations shared by the library's results and helpers.
 */
namespace lab {

/**
 * @brief The flag bits of a result (AnalysisResult::flags()).
 *
 * Core reads the bits named here, for the markers of a result's text and
 * for AnalysisResult::isManualTest(); any other bit an application sets is
 * kept and returned unchanged.
 */
enum ResultFlag : int {
    DilutionResult
    = 0x0002, ///< Measured on a diluted sample; shown with a marker before the value.
    LowerReportLimit
    = 0x0004, ///< Below the lower report limit; shown with a marker before the value.
    UpperReportLimit
    = 0x0008, ///< Above the upper report limit; shown with a marker before the value.
    LowerMarkLimit = 0x0010, ///< Below the normal range; shown with a marker after the value.
    UpperMarkLimit = 0x0020, ///< Above the normal range; shown with a marker after the value.
    ManualTest = 0x1000, ///< The result comes from a test run by hand.
    ManualInput = 0x8000 ///< The value was typed in; shown with a marker before the value.
};

/**
 * @brief The kind of a sample.
 *
 * Statim and quality-control samples carry a sample-number prefix (see
 * samplePrefix()); any other value is an ordinary sample without one.
 */
enum SampleType : int {
    NormalSample = 0, ///< An ordinary patient sample.
    StatimSample = 1, ///< An urgent (statim) sample.
    QcSample = 2 ///< A quality-control sample.
};

} // namespace lab

#endif // LABENUMS_H
