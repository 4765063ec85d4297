# labcore_add_catalogue(<target> TS_FILE <file> [SOURCES <files...>]
#                       [SOURCE_LANGUAGE <language>] [COMPONENT <install component>])
# One translation catalogue of <target>, kept by lupdate and compiled by
# lrelease; the .qm is installed in share/labcore/translations, in the
# install component (Debian package) of its target: `tools` unless COMPONENT
# says otherwise. lupdate reads the target's sources (or SOURCES) as the build
# compiles them.
#
# When a source text is added or changed:
#     cmake --build build --target update_translations
# brings every .ts up to date with the sources (new entries are marked
# unfinished, texts no source uses any more are dropped); translate the new
# entries (Qt Linguist, or the <translation> elements in an editor) and
# commit the .ts. The test tst_translations fails while a text of the
# sources has no translated entry in its shipped .ts.
#
# The source texts are Chinese unless SOURCE_LANGUAGE says otherwise.
#
# Sets <target>_qm_files in the caller's scope and the global property
# LABCORE_QM_FILES_<target>.
function(labcore_add_catalogue target)
    cmake_parse_arguments(arg "" "TS_FILE;SOURCE_LANGUAGE;COMPONENT" "SOURCES" ${ARGN})
    if(NOT arg_SOURCE_LANGUAGE)
        set(arg_SOURCE_LANGUAGE zh_CN)
    endif()
    if(NOT arg_COMPONENT)
        set(arg_COMPONENT tools)
    endif()
    set(sources)
    if(arg_SOURCES)
        set(sources SOURCES ${arg_SOURCES})
    endif()
    # No line numbers: the catalogue changes only when a text does, which
    # keeps its diffs and merges small.
    qt_add_lupdate(${target} TS_FILES ${arg_TS_FILE} ${sources}
        OPTIONS -no-obsolete -locations none -source-language ${arg_SOURCE_LANGUAGE})
    qt_add_lrelease(${target} TS_FILES ${arg_TS_FILE} QM_FILES_OUTPUT_VARIABLE qm_files)
    install(FILES ${qm_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/labcore/translations
        COMPONENT ${arg_COMPONENT})

    # What tst_translations checks: the lupdate project that the target's
    # <target>_lupdate rule reads, the shipped .ts and the compiled .qm.
    get_filename_component(ts_file "${arg_TS_FILE}" ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY LABCORE_CATALOGUES
        "${target}|${CMAKE_CURRENT_BINARY_DIR}/.lupdate/${target}_project.cmake|${ts_file}|${qm_files}")
    set(${target}_qm_files ${qm_files} PARENT_SCOPE)
    # Tests that load a shipped catalogue find it here, wherever they are.
    set_property(GLOBAL PROPERTY LABCORE_QM_FILES_${target} ${qm_files})
endfunction()
