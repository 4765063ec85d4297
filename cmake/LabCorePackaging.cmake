# `cpack -G DEB` in the build folder makes labcore_<version>_<arch>.deb: one
# package holding everything `cmake --install` installs under /usr (the
# library, its headers and CMake package, dbupdate and its translations, and
# any other installed program), so that an installer needs one file.

set(CPACK_PACKAGE_NAME labcore)
set(CPACK_PACKAGE_VENDOR "LabCore")
# Debian requires a maintainer; whoever publishes the package sets theirs.
set(LABCORE_PACKAGE_MAINTAINER "LabCore developers" CACHE STRING
    "The Maintainer field of the Debian package (name <address>)")
set(CPACK_PACKAGE_CONTACT "${LABCORE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "core library and database updater of a coagulation analyser workstation")
set(CPACK_PACKAGE_DESCRIPTION
    "Core is the shared library of the workstation software: settings store over the \
workstation's SQLite databases, result and clotting-curve types, helpers, property tree \
model and serial-port device; headers and CMake package included. dbupdate brings \
profile.db, data.db, qc.db and syslog.db to their current schema versions.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# Stripped like every Debian package: a tenth of the size.
set(CPACK_STRIP_FILES ON)

# labcore_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The Qt and C++ libraries the programs and the library link come from
# dpkg-shlibdeps. Qt's SQLite driver is a plugin that nothing links: without
# it dbupdate cannot open a single database, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
# Building against the installed CMake package needs Qt's development files.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-base-dev, qt6-declarative-dev, sqlite3")

include(CPack)
