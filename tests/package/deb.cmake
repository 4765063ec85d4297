# Builds the Debian package with cpack, checks its contents and its Depends,
# then runs the packaged dbupdate, unpacked into a temporary folder, on a
# workstation that was never upgraded.
#
# BUILD_DIR, WORK_DIR, VERSION, FIXTURES_DIR, CONSUMER_DIR, GENERATOR, SANITIZE
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
    endif()
endfunction()

function(output var)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
    endif()
    set(${var} "${out}" PARENT_SCOPE)
endfunction()

function(expect what actual expected)
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${what}: \"${actual}\", expected \"${expected}\"")
    endif()
endfunction()

# The package, named as Debian names it.
run(cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
output(arch dpkg --print-architecture)
set(deb ${WORK_DIR}/labcore_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
    file(GLOB made ${WORK_DIR}/*.deb)
    message(FATAL_ERROR "no ${deb}; cpack made: ${made}")
endif()

# Contents: everything under /usr, with the library, its headers and CMake
# package, the program and its translation.
output(listing dpkg-deb -c ${deb})
string(REPLACE "\n" ";" entries "${listing}")
set(paths)
foreach(entry IN LISTS entries)
    if(NOT entry MATCHES " \\./([^ ]*)( -> .*)?$")
        message(FATAL_ERROR "unexpected line of dpkg-deb -c: ${entry}")
    endif()
    set(path ${CMAKE_MATCH_1})
    if(NOT path MATCHES "^usr/")
        message(FATAL_ERROR "outside /usr: ${path}")
    endif()
    list(APPEND paths ${path})
endforeach()
foreach(f usr/bin/dbupdate usr/bin/labprofile
          usr/lib/libLabCore.so usr/lib/libLabCore.so.1 usr/lib/libLabCore.so.${VERSION}
          usr/include/labcore/core.h usr/include/labcore/profile.h
          usr/include/labcore/analysisresult.h usr/include/labcore/labglobal.h
          usr/include/labcore/clotcurve.h usr/include/labcore/labenums.h
          usr/include/labcore/interaction.h usr/include/labcore/numbers.h
          usr/include/labcore/crc16.h usr/include/labcore/script.h
          usr/include/labcore/samplenumbering.h
          usr/lib/cmake/LabCore/LabCoreConfig.cmake
          usr/lib/cmake/LabCore/LabCoreConfigVersion.cmake
          usr/lib/cmake/LabCore/LabCoreTargets.cmake
          usr/share/labcore/translations/dbupdate_en.qm)
    if(NOT f IN_LIST paths)
        message(FATAL_ERROR "missing from the package: /${f}\n${listing}")
    endif()
endforeach()

# Control fields. The Qt SQLite driver is a plugin nothing links, so only an
# explicit dependency brings it; the libraries come from dpkg-shlibdeps.
output(package dpkg-deb -f ${deb} Package)
expect(Package "${package}" labcore)
output(version dpkg-deb -f ${deb} Version)
expect(Version "${version}" ${VERSION})
output(architecture dpkg-deb -f ${deb} Architecture)
expect(Architecture "${architecture}" ${arch})
output(depends dpkg-deb -f ${deb} Depends)
string(REGEX REPLACE " *\\([^)]*\\)" "" names "${depends}")
string(REPLACE ", " ";" names "${names}")
foreach(needed libqt6sql6-sqlite libqt6core6 libqt6sql6 libqt6widgets6 libc6 libstdc++6)
    if(NOT needed IN_LIST names)
        message(FATAL_ERROR "Depends lacks ${needed}: ${depends}")
    endif()
endforeach()
# apt resolves every dependency against this machine's Debian packages (the
# installed ones and the package lists), as `apt-get install ./<deb>` will.
find_program(APT_GET apt-get)
if(APT_GET)
    execute_process(COMMAND ${APT_GET} -s -q install ${deb}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "Inst labcore ")
        message(FATAL_ERROR "apt-get cannot install the package (${rc}):\n${out}")
    endif()
endif()

# The packaged program, unpacked, on the demo databases: the English
# translation is found by name where the package puts it.
set(root ${WORK_DIR}/root)
run(dpkg-deb -x ${deb} ${root})
set(dbupdate ${root}/usr/bin/dbupdate)
set(env ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/usr/lib)

output(out ${env} ${dbupdate} --version)
expect("dbupdate --version" "${out}" "dbupdate (LabCore) ${VERSION}")

set(ws ${WORK_DIR}/workstation)
file(MAKE_DIRECTORY ${ws})
foreach(db profile data qc syslog)
    execute_process(COMMAND sqlite3 -bail ${ws}/${db}.db
        INPUT_FILE ${FIXTURES_DIR}/${db}_v0.sql RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${db}_v0.sql: ${err}")
    endif()
endforeach()
execute_process(COMMAND ${env} ${dbupdate} update.log dbupdate_en
    WORKING_DIRECTORY ${ws} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${ws}/update.log log)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the packaged dbupdate ended with ${rc}:\n${out}${err}\n${log}")
endif()
if(log MATCHES "translation dbupdate_en not found")
    message(FATAL_ERROR "the packaged translation was not found:\n${log}")
endif()
if(NOT log MATCHES "\nDebug: dbupdate finished: profile.db version 0 -> 4, data.db version 0 -> 3, qc.db version 0, syslog.db version 0 -> 1\n$")
    message(FATAL_ERROR "the log does not end with the outcome:\n${log}")
endif()
foreach(check "profile;4" "data;3" "syslog;1")
    list(GET check 0 db)
    list(GET check 1 want)
    output(got sqlite3 ${ws}/${db}.db "select version from version order by version desc limit 1")
    expect("${db}.db version" "${got}" ${want})
endforeach()
output(label sqlite3 ${ws}/profile.db "select value from profile where name = 'patient/sampleType'")
expect("profile.db patient/sampleType" "${label}" "Sample type")
file(GLOB backups RELATIVE ${ws}/backup ${ws}/backup/*.db)
list(LENGTH backups count)
expect("backups (${backups})" ${count} 3)
# The headers and CMake package in the package serve a consumer as they are,
# unpacked anywhere (the CMake package finds its files relative to itself).
set(consumer_flags)
if(SANITIZE)
    set(consumer_flags -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined
                       -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${root}/usr -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ${consumer_flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
file(MAKE_DIRECTORY ${WORK_DIR}/consumer-run)
execute_process(COMMAND ${env} ${WORK_DIR}/consumer/settingsdemo
    WORKING_DIRECTORY ${WORK_DIR}/consumer-run RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the consumer of the packaged library failed (${rc}):\n${out}")
endif()

message(STATUS "${deb}\nDepends: ${depends}")
