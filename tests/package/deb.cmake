# Builds the Debian packages with cpack from the build tree and checks them
# as the archive would: lintian (no error, no warning), the contents and
# control fields of each package, that together they hold exactly what
# `cmake --install` installs, that apt can install them together; then runs
# the packaged programs, unpacked, on a workstation that was never upgraded,
# and builds a consumer against the unpacked library and development
# packages alone.
#
# BUILD_DIR, WORK_DIR, VERSION, FIXTURES_DIR, CONSUMER_DIR, GENERATOR
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})

set(failures "")
# Collects a failure and goes on, so that one run shows every fault.
macro(fail)
    string(APPEND failures "\n- " ${ARGN})
endmacro()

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

# What the build packages: its programs and whether it has an API reference.
include(${BUILD_DIR}/packaging/packages.cmake)
output(arch dpkg --print-architecture)

set(library liblabcore1)
set(development liblabcore-dev)
set(tools labcore-tools)
set(doc labcore-doc)
set(packages ${library} ${development} ${tools})
if(LABCORE_HAS_DOC)
    list(APPEND packages ${doc})
endif()
# The packages whose binaries' debug information goes to a -dbgsym.
set(with_binaries ${library} ${tools})

# --- The packages, named as Debian names them ---
run(cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
set(debs)
foreach(package IN LISTS packages)
    set(package_arch ${arch})
    if(package STREQUAL doc)
        set(package_arch all)
    endif()
    set(deb_${package} ${WORK_DIR}/${package}_${VERSION}_${package_arch}.deb)
    list(APPEND debs ${deb_${package}})
endforeach()
foreach(package IN LISTS with_binaries)
    set(ddeb_${package} ${WORK_DIR}/${package}-dbgsym_${VERSION}_${arch}.ddeb)
endforeach()
file(GLOB made ${WORK_DIR}/*.deb ${WORK_DIR}/*.ddeb)
set(expected ${debs} ${ddeb_${library}} ${ddeb_${tools}})
list(SORT made)
list(SORT expected)
if(NOT made STREQUAL expected)
    message(FATAL_ERROR "cpack made:\n  ${made}\nexpected:\n  ${expected}")
endif()

# --- lintian, Debian 12's default profile, every package in one run ---
find_program(LINTIAN lintian REQUIRED)
execute_process(COMMAND ${LINTIAN} --no-cfg --fail-on warning ${made}
    RESULT_VARIABLE rc OUTPUT_VARIABLE lintian_out ERROR_VARIABLE lintian_err)
if(NOT rc EQUAL 0 OR lintian_out MATCHES "(^|\n)[EW]: ")
    fail("lintian (${rc}):\n${lintian_out}${lintian_err}")
endif()

# --- Contents ---
# list_package(<package> <deb>): sets <package>_paths (every entry without
# the leading ./ and a trailing /), <package>_files (the non-directories) and
# mode_<path>/link_<path>.
macro(list_package package deb)
    output(listing dpkg-deb -c ${deb})
    string(REPLACE "\n" ";" entries "${listing}")
    set(${package}_paths)
    set(${package}_files)
    foreach(entry IN LISTS entries)
        if(NOT entry MATCHES "^([-dl][-rwxsStT]+) ([^ ]+) +[0-9]+ [^ ]+ [^ ]+ \\./([^ ]*)( -> (.*))?$")
            message(FATAL_ERROR "unexpected line of dpkg-deb -c: ${entry}")
        endif()
        set(mode ${CMAKE_MATCH_1})
        set(owner ${CMAKE_MATCH_2})
        set(target "${CMAKE_MATCH_5}")
        string(REGEX REPLACE "/$" "" path "${CMAKE_MATCH_3}")
        set(link_${path} "${target}")
        set(mode_${path} ${mode})
        if(path STREQUAL "")
            continue()
        endif()
        list(APPEND ${package}_paths ${path})
        if(NOT mode MATCHES "^d")
            list(APPEND ${package}_files ${path})
        endif()
        if(NOT owner STREQUAL "root/root")
            fail("${package}: /${path} belongs to ${owner}")
        endif()
        if(NOT path MATCHES "^usr(/|$)")
            fail("${package}: /${path} is outside /usr")
        endif()
        # The standard permissions: programs 755, every other file 644.
        if(mode MATCHES "^d" AND NOT mode STREQUAL "drwxr-xr-x")
            fail("${package}: folder /${path} has mode ${mode}")
        elseif(mode MATCHES "^-" AND path MATCHES "^usr/bin/" AND NOT mode STREQUAL "-rwxr-xr-x")
            fail("${package}: program /${path} has mode ${mode}")
        elseif(mode MATCHES "^-" AND NOT path MATCHES "^usr/bin/" AND NOT mode STREQUAL "-rw-r--r--")
            fail("${package}: /${path} has mode ${mode}")
        endif()
    endforeach()
endmacro()

# only(<package> <regex>...): every file of the package matches one of them
# or is one of the package's Debian files (copyright, changelog, lintian
# overrides).
function(only package)
    foreach(path IN LISTS ${package}_files)
        set(allowed FALSE)
        foreach(pattern IN LISTS ARGN ITEMS "^usr/share/doc/${package}/(copyright|changelog\\.gz)$"
                "^usr/share/lintian/overrides/${package}$")
            if(path MATCHES "${pattern}")
                set(allowed TRUE)
            endif()
        endforeach()
        if(NOT allowed)
            fail("${package} must not hold /${path}")
        endif()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

# holds(<package> <path>...): the package holds each.
function(holds package)
    foreach(path IN LISTS ARGN)
        if(NOT path IN_LIST ${package}_paths)
            fail("${package} lacks /${path}")
        endif()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

foreach(package IN LISTS packages)
    list_package(${package} ${deb_${package}})
    # Every package: its copyright and changelog.
    holds(${package} usr/share/doc/${package}/copyright usr/share/doc/${package}/changelog.gz)
endforeach()

# The library package: the shared library and its catalogue, nothing to
# build with, no program.
only(${library} "^usr/lib/libLabCore\\.so\\.[0-9.]+$" "^usr/share/labcore/translations/labcore_[^/]+\\.qm$")
holds(${library} usr/lib/libLabCore.so.1 usr/lib/libLabCore.so.${VERSION}
    usr/share/labcore/translations/labcore_en.qm)
if(NOT link_usr/lib/libLabCore.so.1 STREQUAL "libLabCore.so.${VERSION}")
    fail("${library}: libLabCore.so.1 is not a link to libLabCore.so.${VERSION}")
endif()

# The development package: headers, the .so link and the CMake package.
only(${development} "^usr/include/labcore/[^/]+\\.h$" "^usr/lib/libLabCore\\.so$"
    "^usr/lib/cmake/LabCore/[^/]+\\.cmake$")
holds(${development} usr/lib/libLabCore.so
    usr/lib/cmake/LabCore/LabCoreConfig.cmake usr/lib/cmake/LabCore/LabCoreConfigVersion.cmake
    usr/lib/cmake/LabCore/LabCoreTargets.cmake)
foreach(header core.h labglobal.h profile.h analysisresult.h clotcurve.h labenums.h
        interaction.h numbers.h crc16.h script.h samplenumbering.h)
    holds(${development} usr/include/labcore/${header})
endforeach()
if(NOT link_usr/lib/libLabCore.so STREQUAL "libLabCore.so.1")
    fail("${development}: libLabCore.so is not a link to libLabCore.so.1")
endif()

# The tools: each program with its manual page and completion, and the
# programs' catalogues.
set(tool_patterns "^usr/share/labcore/translations/[^/]+\\.qm$")
foreach(program IN LISTS LABCORE_PACKAGED_PROGRAMS)
    holds(${tools} usr/bin/${program} usr/share/man/man1/${program}.1.gz
        usr/share/bash-completion/completions/${program})
    list(APPEND tool_patterns "^usr/bin/${program}$" "^usr/share/man/man1/${program}\\.1\\.gz$"
        "^usr/share/bash-completion/completions/${program}$")
endforeach()
# labcurves draws through a module of its own, loaded for plot only.
if(labcurves IN_LIST LABCORE_PACKAGED_PROGRAMS)
    holds(${tools} usr/lib/labcurves/labcurves_plot.so)
    list(APPEND tool_patterns "^usr/lib/labcurves/labcurves_plot\\.so$")
endif()
only(${tools} ${tool_patterns})
holds(${tools} usr/share/labcore/translations/dbupdate_en.qm)
if(labprofile IN_LIST LABCORE_PACKAGED_PROGRAMS)
    holds(${tools} usr/share/labcore/translations/labprofile_zh_CN.qm)
endif()
if("usr/share/labcore/translations/labcore_en.qm" IN_LIST ${tools}_files)
    fail("${tools} holds the library's catalogue")
endif()

# The API reference, architecture-independent, under /usr/share/doc.
if(LABCORE_HAS_DOC)
    only(${doc} "^usr/share/doc/")
    set(html FALSE)
    set(qch FALSE)
    foreach(path IN LISTS ${doc}_files)
        if(path MATCHES "\\.html$")
            set(html TRUE)
        elseif(path MATCHES "\\.qch$")
            set(qch TRUE)
        endif()
    endforeach()
    if(NOT html OR NOT qch)
        fail("${doc} lacks the HTML reference or the .qch (html ${html}, qch ${qch})")
    endif()
endif()

# A lintian override is the exception for a tag that cannot be mended: each
# names its tag and says why in a comment right above it.
foreach(package IN LISTS packages)
    set(overrides usr/share/lintian/overrides/${package})
    if(NOT overrides IN_LIST ${package}_files)
        continue()
    endif()
    execute_process(COMMAND dpkg-deb --fsys-tarfile ${deb_${package}}
        COMMAND tar -xOf - ./${overrides} OUTPUT_VARIABLE text)
    string(REPLACE "\n" ";" lines "${text}")
    set(previous "")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^(#|$)" AND NOT previous MATCHES "^#")
            fail("${package}: the lintian override \"${line}\" has no comment above it")
        endif()
        if(line MATCHES "^[^#]" AND NOT line MATCHES "^${package}: [a-z0-9-]+ ")
            fail("${package}: the lintian override \"${line}\" is not for one tag and place")
        endif()
        set(previous "${line}")
    endforeach()
endforeach()

# Together the packages hold what `cmake --install` installs, each file in
# one package; only the Debian files (copyright, changelog, lintian
# overrides) are theirs alone.
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/install)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/install ${WORK_DIR}/install/*)
set(packaged)
foreach(package IN LISTS packages)
    foreach(path IN LISTS ${package}_files)
        if(path MATCHES "^usr/share/doc/${package}/(copyright|changelog\\.gz)$"
           OR path MATCHES "^usr/share/lintian/overrides/")
            continue()
        endif()
        string(REGEX REPLACE "^usr/" "" path "${path}")
        if(path IN_LIST packaged)
            fail("/usr/${path} is in two packages")
        endif()
        list(APPEND packaged ${path})
    endforeach()
endforeach()
foreach(path IN LISTS installed)
    if(NOT path IN_LIST packaged)
        fail("${path} is installed but in no package (an install() rule without a COMPONENT?)")
    endif()
endforeach()
foreach(path IN LISTS packaged)
    if(NOT path IN_LIST installed)
        fail("/usr/${path} is packaged but not installed by cmake --install")
    endif()
endforeach()

# --- Control fields ---
function(field var deb name)
    execute_process(COMMAND dpkg-deb -f ${deb} ${name} OUTPUT_VARIABLE value
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(${var} "${value}" PARENT_SCOPE)
endfunction()
function(expect_field package name expected)
    field(value ${deb_${package}} ${name})
    if(NOT value STREQUAL expected)
        fail("${package}: ${name} is \"${value}\", expected \"${expected}\"")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()
# depends(<package> <relation>...): Depends holds each relation ("name" or
# "name (op version)").
function(depends package)
    field(value ${deb_${package}} Depends)
    string(REPLACE ", " ";" relations "${value}")
    string(REGEX REPLACE " *\\([^)]*\\)" "" names "${relations}")
    foreach(relation IN LISTS ARGN)
        if(NOT relation IN_LIST relations AND NOT relation IN_LIST names)
            fail("${package}: Depends lacks ${relation}: ${value}")
        endif()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(sections ${library} libs ${development} libdevel ${tools} science ${doc} doc)
foreach(package IN LISTS packages)
    expect_field(${package} Package ${package})
    expect_field(${package} Version ${VERSION})
    expect_field(${package} Source labcore)
    expect_field(${package} Priority optional)
    list(FIND sections ${package} i)
    math(EXPR i "${i} + 1")
    list(GET sections ${i} section)
    expect_field(${package} Section ${section})
    field(maintainer ${deb_${package}} Maintainer)
    if(NOT maintainer MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
        fail("${package}: Maintainer \"${maintainer}\" is not \"Name <address>\"")
    endif()
endforeach()
foreach(package ${library} ${development} ${tools})
    expect_field(${package} Architecture ${arch})
endforeach()
if(LABCORE_HAS_DOC)
    expect_field(${doc} Architecture all)
endif()
# The Qt SQLite driver is a plugin nothing links: only an explicit dependency
# brings it. The libraries come from dpkg-shlibdeps.
depends(${library} libqt6sql6-sqlite libqt6core6 libqt6sql6 libqt6widgets6 libc6 libstdc++6)
depends(${development} "${library} (= ${VERSION})" qt6-base-dev)
# labcurves reads data.db through libsqlite3 itself.
depends(${tools} "${library} (= ${VERSION})" libqt6sql6-sqlite libqt6core6 libqt6sql6 libsqlite3-0
    libc6)

# The library package: shlibs for its dependants, ldconfig by trigger and no
# maintainer script calling it.
execute_process(COMMAND dpkg-deb -I ${deb_${library}} shlibs OUTPUT_VARIABLE shlibs)
if(NOT shlibs STREQUAL "libLabCore 1 ${library} (>= ${VERSION})\n")
    fail("${library}: shlibs is \"${shlibs}\"")
endif()
# The symbols file names every symbol the library exports, none at a version
# newer than the package's.
execute_process(COMMAND dpkg-deb -I ${deb_${library}} symbols OUTPUT_VARIABLE symbols)
if(NOT symbols MATCHES "^libLabCore\\.so\\.1 ${library} #MINVER#\n")
    fail("${library}: the symbols file does not start with libLabCore.so.1: ${symbols}")
endif()
execute_process(COMMAND dpkg-deb --fsys-tarfile ${deb_${library}}
    COMMAND tar -xOf - ./usr/lib/libLabCore.so.${VERSION} OUTPUT_FILE ${WORK_DIR}/library.so)
output(exported nm -D --defined-only ${WORK_DIR}/library.so)
string(REGEX MATCHALL "[0-9a-f]+ T _Z[^\n]*" functions "${exported}")
list(LENGTH functions count)
if(count LESS 10)
    fail("nm -D finds only ${count} exported functions in libLabCore")
endif()
foreach(function IN LISTS functions)
    string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${function}")
    string(FIND "${symbols}" "\n ${name}@Base ${VERSION}\n" at)
    if(at EQUAL -1)
        fail("${library}: the symbols file lacks ${name}")
    endif()
endforeach()
execute_process(COMMAND dpkg-deb -I ${deb_${library}} triggers OUTPUT_VARIABLE triggers)
if(NOT triggers MATCHES "(^|\n)activate-noawait ldconfig\n")
    fail("${library}: no ldconfig trigger (triggers: \"${triggers}\")")
endif()
foreach(package IN LISTS packages)
    foreach(script preinst postinst prerm postrm)
        execute_process(COMMAND dpkg-deb -I ${deb_${package}} ${script}
            RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
        if(rc EQUAL 0)
            fail("${package} has a ${script}")
        endif()
    endforeach()
endforeach()

# apt resolves every dependency of all of them together against this
# machine's Debian packages, as `apt-get install ./*.deb` will.
find_program(APT_GET apt-get REQUIRED)
execute_process(COMMAND ${APT_GET} -s -q install ${debs}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    fail("apt-get -s install cannot install the packages (${rc}):\n${out}")
else()
    foreach(package IN LISTS packages)
        if(NOT out MATCHES "\nInst ${package} ")
            fail("apt-get -s install does not install ${package}:\n${out}")
        endif()
    endforeach()
endif()

# --- The unpacked packages ---
# First the library and development packages alone: a consumer builds and
# runs with them (the CMake package finds its files relative to itself).
set(root ${WORK_DIR}/root)
run(dpkg-deb -x ${deb_${library}} ${root})
run(dpkg-deb -x ${deb_${development}} ${root})
set(env ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/usr/lib)
output(soname readelf -d ${root}/usr/lib/libLabCore.so.${VERSION})
if(NOT soname MATCHES "Library soname: \\[libLabCore\\.so\\.1\\]")
    fail("libLabCore.so.${VERSION} has no SONAME libLabCore.so.1:\n${soname}")
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${root}/usr -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
file(MAKE_DIRECTORY ${WORK_DIR}/consumer-run)
execute_process(COMMAND ${env} ${WORK_DIR}/consumer/settingsdemo
    WORKING_DIRECTORY ${WORK_DIR}/consumer-run RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    fail("the consumer of the packaged library failed (${rc}):\n${out}")
endif()

# Then the tools.
run(dpkg-deb -x ${deb_${tools}} ${root})

# Stripped binaries whose debug information is in the -dbgsym, by build id.
foreach(package IN LISTS with_binaries)
    output(debug_listing dpkg-deb -c ${ddeb_${package}})
    foreach(path IN LISTS ${package}_files)
        if(NOT path MATCHES "^usr/(bin/|lib/libLabCore\\.so\\.[0-9]+\\.|lib/labcurves/)")
            continue()
        endif()
        output(type file -b ${root}/${path})
        if(NOT type MATCHES ", stripped$")
            fail("/${path} is not stripped: ${type}")
        endif()
        output(notes readelf -n ${root}/${path})
        if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
            fail("/${path} has no build id")
            continue()
        endif()
        set(debug_file usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
        if(NOT debug_listing MATCHES " \\./${debug_file}\n")
            fail("${package}-dbgsym lacks /${debug_file} for /${path}")
        endif()
    endforeach()
endforeach()

# Each program runs from the package, and its manual page reads without a
# complaint from man and has the parts a reader looks for.
foreach(program IN LISTS LABCORE_PACKAGED_PROGRAMS)
    execute_process(COMMAND ${env} ${root}/usr/bin/${program} --version
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "${program}.* ${VERSION}\n$")
        fail("${program} --version from the package (${rc}): ${out}${err}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
        man --warnings -E UTF-8 -l -Tutf8 ${root}/usr/share/man/man1/${program}.1.gz
        RESULT_VARIABLE rc OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
    if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
        fail("man ${program} (${rc}): ${warnings}")
    endif()
    string(ASCII 8 backspace)
    string(REGEX REPLACE ".${backspace}" "" page "${page}")
    if(NOT page MATCHES "\nNAME\n +${program} - [a-z]" OR page MATCHES "manual page for")
        fail("man ${program}: no NAME line \"${program} - summary\":\n${page}")
    endif()
    foreach(part SYNOPSIS DESCRIPTION EXAMPLES "SEE ALSO")
        if(NOT page MATCHES "\n${part}\n")
            fail("man ${program} has no ${part}")
        endif()
    endforeach()
    if(NOT page MATCHES "\n *(EXIT STATUS|Exit status)")
        fail("man ${program} has no exit status")
    endif()
    if(NOT page MATCHES "\n +${program} \\[?-")
        fail("man ${program}: no synopsis line starting with \"${program}\":\n${page}")
    endif()
    if(NOT page MATCHES "${VERSION} +[A-Z][a-z]+ [0-9]+ +[A-Z]+\\(1\\)\n*$")
        fail("man ${program}: the footer does not name version ${VERSION}")
    endif()
    # Every option of --help is in the page.
    execute_process(COMMAND ${env} ${root}/usr/bin/${program} --help OUTPUT_VARIABLE help)
    # (Brackets would hold a CMake list together.)
    string(REGEX REPLACE "[][]" " " help "${help}")
    string(REGEX MATCHALL "[ |,\n]--[a-z][a-z-]*" options "${help}")
    foreach(option IN LISTS options)
        string(SUBSTRING "${option}" 1 -1 option)
        string(FIND "${page}" "${option}" at)
        if(at EQUAL -1)
            fail("man ${program} does not mention ${option}")
        endif()
    endforeach()
    # The completion installed where bash-completion looks registers itself.
    execute_process(COMMAND bash -c "source /usr/share/bash-completion/bash_completion && source \"$1\" && complete -p ${program}"
        bash ${root}/usr/share/bash-completion/completions/${program}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        fail("the packaged completion of ${program} registers nothing: ${out}")
    endif()
endforeach()

# dbupdate's completion offers the catalogues installed beside the program.
if(dbupdate IN_LIST LABCORE_PACKAGED_PROGRAMS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${root}/usr/bin:$ENV{PATH}
        bash -c [[source /usr/share/bash-completion/bash_completion && source "$1" &&
                  COMP_WORDS=(dbupdate update.log "") COMP_CWORD=2 COMP_LINE="dbupdate update.log " &&
                  COMP_POINT=${#COMP_LINE} && _dbupdate dbupdate "" update.log &&
                  printf '%s\n' "${COMPREPLY[@]}"]]
        bash ${root}/usr/share/bash-completion/completions/dbupdate
        WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT out MATCHES "(^|\n)dbupdate_en\n")
        fail("\"dbupdate update.log <Tab>\" does not offer the installed dbupdate_en: ${out}${err}")
    endif()
endif()

# The packaged dbupdate on the demo databases: the English translation is
# found by name where the package puts it.
set(dbupdate ${root}/usr/bin/dbupdate)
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
    fail("the packaged dbupdate ended with ${rc}:\n${out}${err}\n${log}")
elseif(log MATCHES "translation dbupdate_en not found")
    fail("the packaged translation was not found:\n${log}")
elseif(NOT log MATCHES "\nDebug: dbupdate finished: profile.db version 0 -> 4, data.db version 0 -> 3, qc.db version 0, syslog.db version 0 -> 1\n$")
    fail("the log does not end with the outcome:\n${log}")
else()
    foreach(check "profile;4" "data;3" "syslog;1")
        list(GET check 0 db)
        list(GET check 1 want)
        output(got sqlite3 ${ws}/${db}.db "select version from version order by version desc limit 1")
        if(NOT got STREQUAL want)
            fail("${db}.db has version ${got}, expected ${want}")
        endif()
    endforeach()
    output(label sqlite3 ${ws}/profile.db "select value from profile where name = 'patient/sampleType'")
    if(NOT label STREQUAL "Sample type")
        fail("profile.db patient/sampleType is \"${label}\"")
    endif()
    file(GLOB backups RELATIVE ${ws}/backup ${ws}/backup/*.db)
    list(LENGTH backups count)
    if(NOT count EQUAL 3)
        fail("backups: ${backups}")
    endif()
endif()

if(failures)
    message(FATAL_ERROR "The Debian packages fail:${failures}")
endif()
message(STATUS "lintian on ${made}:\n${lintian_out}(end of lintian's output)")
