#ifndef LABENUMS_H
#define LABENUMS_H

// The enumerations that results, settings and helpers share.
namespace lab {

// Bits of AnalysisResult::flags(). Core reads the bits named here; every
// other bit is kept and returned unchanged.
enum ResultFlag : int {
    DilutionResult = 0x0002,
    LowerReportLimit = 0x0004,
    UpperReportLimit = 0x0008,
    LowerMarkLimit = 0x0010,
    UpperMarkLimit = 0x0020,
    ManualTest = 0x1000,
    ManualInput = 0x8000
};

// The kind of a sample. Statim and quality-control samples carry a sample
// prefix; every other value is an ordinary sample without one.
enum SampleType : int { NormalSample = 0, StatimSample = 1, QcSample = 2 };

} // namespace lab

#endif // LABENUMS_H
