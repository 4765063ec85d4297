/*
 * Defines the library's logging categories that logging_p.h declares, one per dotted name.
 */
#include "logging_p.h"

Q_LOGGING_CATEGORY(lcSettings, "labcore.settings")
Q_LOGGING_CATEGORY(lcResults, "labcore.results")
Q_LOGGING_CATEGORY(lcSerial, "labcore.serial")
Q_LOGGING_CATEGORY(lcCommon, "labcore.common")
Q_LOGGING_CATEGORY(lcUi, "labcore.ui")
