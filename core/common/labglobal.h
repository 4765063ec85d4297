#ifndef LABGLOBAL_H
#define LABGLOBAL_H

/**
 * @file labglobal.h
 * @brief The library's free helpers and interaction helpers in one include.
 *
 * Includes crc16.h, interaction.h, labenums.h, numbers.h, samplenumbering.h
 * and script.h, each of which can also be included on its own.
 */
#include "crc16.h"
#include "interaction.h"
#include "labenums.h"
#include "numbers.h"
#include "samplenumbering.h"
#include "script.h"

#endif // LABGLOBAL_H
