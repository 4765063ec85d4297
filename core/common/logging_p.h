#ifndef LOGGING_P_H
#define LOGGING_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the LabCore API. It may change from version to
// version without notice.
//
// We mean it.
//

#include <QtCore/qloggingcategory.h>

// The library's logging categories. An application filters or raises the
// library's messages by these names (QT_LOGGING_RULES, for example
// "labcore.serial.debug=true"); a category never changes a message's text.
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // labcore.settings: the settings store
Q_DECLARE_LOGGING_CATEGORY(lcResults) // labcore.results: results and curves
Q_DECLARE_LOGGING_CATEGORY(lcSerial) // labcore.serial: the serial device
Q_DECLARE_LOGGING_CATEGORY(lcCommon) // labcore.common: the free helpers
Q_DECLARE_LOGGING_CATEGORY(lcUi) // labcore.ui: message boxes and the property tree

#endif // LOGGING_P_H
