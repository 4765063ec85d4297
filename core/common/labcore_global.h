#ifndef LABCORE_GLOBAL_H
#define LABCORE_GLOBAL_H

/**
 * @file labcore_global.h
 * @brief The export macro of the Core library.
 *
 * Every public header includes this one; applications have no need to
 * include it themselves.
 */

#include <QtCore/qglobal.h>

/**
 * @def LABCORE_EXPORT
 * @brief Marks a class or function as part of the library's binary interface.
 *
 * While the library itself is compiled (LABCORE_BUILD_CORE defined) it
 * exports the symbol; in an application it imports it. Everything that is
 * not marked stays hidden inside the shared library.
 */
#if defined(LABCORE_BUILD_CORE)
#define LABCORE_EXPORT Q_DECL_EXPORT
#else
#define LABCORE_EXPORT Q_DECL_IMPORT
#endif

#endif // LABCORE_GLOBAL_H
