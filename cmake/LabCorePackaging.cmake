# `cpack` in the build folder makes the Debian packages, one per install
# component:
#
#   component    package          holds
#   library      liblabcore1      libLabCore.so.1*, labcore_en.qm
#   development  liblabcore-dev   headers, libLabCore.so, the CMake package
#   tools        labcore-tools    the programs, their catalogues, manual pages
#                                 and bash completion
#   doc          labcore-doc      the API reference (only when something
#                                 installs into the doc component)
#
# Every install() rule names one of these components; a rule without one
# would land in no package, which the configure step reports. Programs are
# listed in packaging/CMakeLists.txt (manual page and completion).

add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)

# Whoever publishes the packages sets their own name and address.
set(LABCORE_DEBIAN_MAINTAINER "LabCore Developers <labcore-dev@labcore.example.org>"
    CACHE STRING "The Maintainer field of the Debian packages: Name <address>")
if(NOT LABCORE_DEBIAN_MAINTAINER MATCHES "^[^<>@]*[^ <>@] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
    message(FATAL_ERROR "LABCORE_DEBIAN_MAINTAINER is \"${LABCORE_DEBIAN_MAINTAINER}\"; "
        "Debian wants \"Name <address>\"")
endif()

set(labcore_deb_library liblabcore${PROJECT_VERSION_MAJOR})
set(labcore_deb_development liblabcore-dev)
set(labcore_deb_tools labcore-tools)
set(labcore_deb_doc labcore-doc)

get_cmake_property(labcore_components COMPONENTS)
set(CPACK_COMPONENTS_ALL)
foreach(component IN LISTS labcore_components)
    if(NOT DEFINED labcore_deb_${component})
        message(WARNING "install rules of the component \"${component}\" land in no Debian "
            "package: name one of library, development, tools, doc (COMPONENT ...)")
        continue()
    endif()
    list(APPEND CPACK_COMPONENTS_ALL ${component})
    # What Debian requires of every package: the copyright and the changelog,
    # in the package's own folder under /usr/share/doc. Only packages get them;
    # a plain `cmake --install` does not.
    set(package ${labcore_deb_${component}})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${LABCORE_DEBIAN_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
        COMPONENT ${component} EXCLUDE_FROM_ALL)
    # packaging/lintian/<package>, where one exists, holds the package's
    # lintian overrides: one tag each, under a comment saying why it cannot be
    # mended for a package outside the archive (none is needed today).
    if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/lintian/${package})
        install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian/${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            COMPONENT ${component} EXCLUDE_FROM_ALL)
    endif()
endforeach()

# For tests/package/deb.cmake: what this build packages.
set(has_doc FALSE)
if(doc IN_LIST CPACK_COMPONENTS_ALL)
    set(has_doc TRUE)
endif()
file(WRITE ${PROJECT_BINARY_DIR}/packaging/packages.cmake
    "set(LABCORE_PACKAGED_PROGRAMS ${LABCORE_PACKAGED_PROGRAMS})\nset(LABCORE_HAS_DOC ${has_doc})\n")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_PACKAGE_NAME labcore)
set(CPACK_PACKAGE_VENDOR "LabCore")
set(CPACK_PACKAGE_CONTACT "${LABCORE_DEBIAN_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# <package>_<version>_<arch>.deb; all four come from one source.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_SOURCE labcore)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The binaries are stripped; their debug information goes into
# <package>-dbgsym_<version>_<arch>.ddeb, found by build id.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The libraries the binaries link come from dpkg-shlibdeps; a package that
# links libLabCore learns the version it needs from liblabcore1's shlibs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# labcurves links libLabCore, which is in another package: dpkg-shlibdeps
# finds it in the build tree (the dependency on liblabcore1 is named below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/core)
set(version ${PROJECT_VERSION})

# Qt's SQLite driver is a plugin that nothing links: without it neither the
# settings store nor the programs open a database, so it is named here.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${labcore_deb_library})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "core library of the coagulation analyser workstation
Core is the shared library of the workstation software of a blood-coagulation
analyser: the settings store over the workstation's SQLite databases, result
and clotting-curve types, helpers, the property tree model and the serial-port
device.

This package holds the library and its English translation catalogue.")
# dpkg runs ldconfig through this trigger. CPack also writes a postinst and
# postrm that call ldconfig themselves, which Debian no longer wants:
# finish-packages.cmake takes them out of the finished package again.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/control/liblabcore1/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/finish-packages.cmake)
# The package a dependant builds against, named in the library's symbols file.
set(CPACK_LABCORE_DEVELOPMENT_PACKAGE ${labcore_deb_development})

# The CMake package finds Qt's Core, Sql, Gui and Widgets modules.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${labcore_deb_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${labcore_deb_library} (= ${version}), qt6-base-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files of the LabCore library
Headers, the libLabCore.so link and the CMake package of Core, the shared
library of the coagulation analyser workstation. A consumer writes
find_package(LabCore) and links LabCore::Core.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${labcore_deb_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS
    "${labcore_deb_library} (= ${version}), libqt6sql6-sqlite")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "sqlite3")
set(program_lines)
foreach(program IN LISTS LABCORE_PACKAGED_PROGRAMS)
    string(APPEND program_lines " * ${program}: ${LABCORE_SUMMARY_${program}}\n")
endforeach()
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line tools of the coagulation analyser workstation
The service programs of the workstation with their translation catalogues,
manual pages and bash completion:
${program_lines}")

set(CPACK_DEBIAN_DOC_PACKAGE_NAME ${labcore_deb_doc})
set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOC_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DOC_DEBUGINFO_PACKAGE OFF)
set(CPACK_DEBIAN_DOC_DESCRIPTION "API reference of the LabCore library
The reference of the public interface of Core, the shared library of the
coagulation analyser workstation, as HTML and as a Qt help file for Qt Creator
and Qt Assistant.")

include(CPack)
