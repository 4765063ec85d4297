#ifndef CRC16_H
#define CRC16_H

#include "labcore_global.h"

// CRC-16/IBM-3740 (poly 0x1021, init 0xFFFF, no reflection, no final XOR)
// of length bytes at data; 0xFFFF for no bytes.
LABCORE_EXPORT unsigned short crc16(const void *data, int length);

#endif // CRC16_H
