#ifndef CRC16_H
#define CRC16_H

/**
 * @file crc16.h
 * @brief The checksum of the instrument's serial protocol.
 */

#include "labcore_global.h"

/**
 * @brief Returns the CRC-16 of @p length bytes at @p data.
 *
 * The variant is CRC-16/IBM-3740 (also known as CCITT-FALSE): polynomial
 * 0x1021, initial value 0xFFFF, bits not reflected, no final XOR. No bytes
 * (a @p length of 0 or less, or a null @p data) give 0xFFFF.
 *
 * Reentrant: it touches nothing but the bytes it is given.
 *
 * @code
 * const QByteArray frame = "123456789";
 * Q_ASSERT(crc16(frame.constData(), int(frame.size())) == 0x29B1);
 * @endcode
 */
[[nodiscard]] LABCORE_EXPORT unsigned short crc16(const void *data, int length);

#endif // CRC16_H
