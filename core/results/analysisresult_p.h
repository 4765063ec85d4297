#ifndef ANALYSISRESULT_P_H
#define ANALYSISRESULT_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the LabCore API. It exists for the
// implementation of AnalysisResult and for its tests, and may change from
// version to version without notice.
//
// We mean it.
//

#include "analysisresult.h"

#include <QtCore/qatomic.h>

// The record that copies of a result share; the handle counts in ref.
struct Q_DECL_HIDDEN AnalysisResult::Data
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

// The private side of a result as the tests see it. The null record's count
// includes one reference of the library's own, so no handle ever frees it.
class AnalysisResultPrivate
{
public:
    static const AnalysisResult::Data &sharedNull() noexcept { return AnalysisResult::shared_null; }
};

#endif // ANALYSISRESULT_P_H
