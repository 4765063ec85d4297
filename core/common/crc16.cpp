#include "crc16.h"

#include <QtCore/qglobal.h>

#include <array>

namespace {

constexpr quint16 crcPolynomial = 0x1021;

constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table {};
    for (int i = 0; i < 256; ++i) {
        quint16 reg = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x8000) ? quint16((reg << 1) ^ crcPolynomial) : quint16(reg << 1);
        table[i] = reg;
    }
    return table;
}

constexpr std::array<quint16, 256> crcTable = makeCrcTable();
static_assert(crcTable[1] == crcPolynomial, "CRC table is shifted from the top");

} // namespace

unsigned short crc16(const void *data, int length)
{
    if (!data || length <= 0)
        return 0xFFFF;
    const auto *bytes = static_cast<const uchar *>(data);

    // The textbook step is register = (register << 8) ^ table[(register >> 8) ^ byte].
    // Split into bytes, the new high byte is the entry's high byte ^ the old
    // low byte, and the new low byte is the entry's low byte. Folding the old
    // low byte into the next input byte before the table load is done leaves
    // one shift and one XOR between two loads, which is what limits speed.
    uint low = 0xFF; // low byte of the register (0xFFFF)
    uint index = 0xFF ^ bytes[0]; // high byte of the register ^ byte
    for (int i = 1; i < length; ++i) {
        const uint entry = crcTable[index];
        index = (entry >> 8) ^ (low ^ bytes[i]);
        low = entry & 0xFF;
    }
    return quint16((low << 8) ^ crcTable[index]);
}
