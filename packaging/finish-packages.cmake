# Run by cpack once the packages are made (CPACK_POST_BUILD_SCRIPTS). It mends
# what CPack's Debian generator gets wrong, and builds each changed package
# again with dpkg-deb:
# - a package holding a shared library gets a postinst and postrm that only
#   call ldconfig, which the package's ldconfig trigger already has dpkg do:
#   they are removed;
# - a -dbgsym package lists its files in md5sums by the build machine's
#   absolute paths, installs them executable and has no /usr/share/doc: the
#   md5sums are made again, the debug files get mode 644 and the doc folder
#   becomes a link to the one of the package whose symbols it holds (which
#   it depends on), as Debian's own -dbgsym packages do;
# - a package with a shlibs file also gets a symbols file listing every
#   symbol its library exports, each with the package's version as the least
#   version that provides it (the same promise as shlibs, symbol by symbol:
#   no history of when each symbol appeared is kept yet).
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
    endif()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.d?deb$")
        continue()
    endif()
    set(dir ${deb}.d)
    file(REMOVE_RECURSE ${dir})
    run(dpkg-deb -R ${deb} ${dir})
    set(changed FALSE)

    foreach(script postinst postrm)
        if(EXISTS ${dir}/DEBIAN/${script})
            file(READ ${dir}/DEBIAN/${script} text)
            # Only a script that does nothing else goes.
            string(REGEX REPLACE "#![^\n]*\n|set -e\n|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n|[ \t]*ldconfig\n|fi\n|[ \t\n]" "" rest "${text}")
            if(NOT rest STREQUAL "")
                message(FATAL_ERROR "${deb}: ${script} does more than call ldconfig:\n${text}")
            endif()
            file(REMOVE ${dir}/DEBIAN/${script})
            set(changed TRUE)
        endif()
    endforeach()

    if(EXISTS ${dir}/DEBIAN/shlibs)
        file(STRINGS ${dir}/DEBIAN/shlibs shlibs)
        file(STRINGS ${dir}/DEBIAN/control version REGEX "^Version: ")
        string(REGEX REPLACE "^Version: " "" version "${version}")
        set(symbols "")
        foreach(line IN LISTS shlibs)
            if(NOT line MATCHES "^([^ ]+) ([0-9]+) ([^ ]+) ")
                message(FATAL_ERROR "${deb}: unexpected shlibs line: ${line}")
            endif()
            set(soname ${CMAKE_MATCH_1}.so.${CMAKE_MATCH_2})
            set(package ${CMAKE_MATCH_3})
            file(GLOB library ${dir}/usr/lib/${soname} ${dir}/usr/lib/*/${soname})
            if(NOT library)
                message(FATAL_ERROR "${deb}: no ${soname} for its shlibs")
            endif()
            execute_process(COMMAND nm -D --defined-only ${library}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
            if(NOT rc EQUAL 0)
                message(FATAL_ERROR "nm -D ${library}: ${err}")
            endif()
            string(APPEND symbols "${soname} ${package} #MINVER#\n"
                "* Build-Depends-Package: ${CPACK_LABCORE_DEVELOPMENT_PACKAGE}\n")
            string(REPLACE "\n" ";" lines "${out}")
            set(exported)
            foreach(entry IN LISTS lines)
                if(NOT entry MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^@ ]+)$")
                    continue()
                endif()
                set(symbol ${CMAKE_MATCH_1})
                # The linker's own markers are no part of the interface.
                if(NOT symbol MATCHES "^(_edata|_end|__bss_start|_init|_fini)$")
                    list(APPEND exported ${symbol})
                endif()
            endforeach()
            list(SORT exported)
            foreach(symbol IN LISTS exported)
                string(APPEND symbols " ${symbol}@Base ${version}\n")
            endforeach()
        endforeach()
        file(WRITE ${dir}/DEBIAN/symbols "${symbols}")
        set(changed TRUE)
    endif()

    if(deb MATCHES "\\.ddeb$")
        file(GLOB_RECURSE debug_files RELATIVE ${dir} ${dir}/usr/*)
        set(md5sums "")
        foreach(f IN LISTS debug_files)
            file(CHMOD ${dir}/${f} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
            file(MD5 ${dir}/${f} sum)
            string(APPEND md5sums "${sum}  ${f}\n")
        endforeach()
        file(WRITE ${dir}/DEBIAN/md5sums "${md5sums}")
        file(STRINGS ${dir}/DEBIAN/control package REGEX "^Package: ")
        string(REGEX REPLACE "^Package: (.*)-dbgsym$" "\\1" package "${package}")
        file(MAKE_DIRECTORY ${dir}/usr/share/doc)
        file(CREATE_LINK ${package} ${dir}/usr/share/doc/${package}-dbgsym SYMBOLIC)
        set(changed TRUE)
    endif()

    if(changed)
        # gzip like CPack: xz would take seconds longer on the -dbgsym packages.
        run(dpkg-deb --root-owner-group -Zgzip -b ${dir} ${deb})
    endif()
    file(REMOVE_RECURSE ${dir})
endforeach()
