#ifndef LABGLOBAL_H
#define LABGLOBAL_H

// The free helpers of the library and the interaction helpers, each family
// in a header of its own; this header includes them all.
#include "crc16.h"
#include "interaction.h"
#include "labenums.h"
#include "numbers.h"
#include "samplenumbering.h"
#include "script.h"

#endif // LABGLOBAL_H
