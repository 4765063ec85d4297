#ifndef CORE_H
#define CORE_H

/**
 * @file core.h
 * @brief The class that names the library.
 */

#include "labcore_global.h"

/**
 * @brief An empty class that carries the library's name.
 *
 * Core holds no data and does nothing. It exists so that an application
 * can refer to the library by a type, for example to make sure that the
 * library is linked. Objects may be created, copied and destroyed freely
 * and from any thread.
 */
class LABCORE_EXPORT Core
{
public:
    /** Creates the object; nothing happens. */
    Core();
    /** Destroys the object; nothing happens. */
    ~Core();
    /** Copies @p other; there is nothing to copy. */
    Core(const Core &other);
    /** Assigns @p other; there is nothing to assign. */
    Core &operator=(const Core &other);
};

#endif // CORE_H
