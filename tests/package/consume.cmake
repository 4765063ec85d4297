file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
    endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f lib/cmake/LabCore/LabCoreConfig.cmake lib/cmake/LabCore/LabCoreConfigVersion.cmake
          include/labcore/core.h include/labcore/labglobal.h include/labcore/profile.h bin/dbupdate
          include/labcore/analysisresult.h include/labcore/clotcurve.h include/labcore/labenums.h
          include/labcore/interaction.h include/labcore/numbers.h include/labcore/crc16.h
          include/labcore/script.h include/labcore/samplenumbering.h
          share/labcore/translations/labcore_en.qm share/labcore/translations/dbupdate_en.qm
          bin/labcurves bin/labprofile share/labcore/translations/labprofile_zh_CN.qm
          share/man/man1/dbupdate.1.gz share/man/man1/labcurves.1.gz share/man/man1/labprofile.1.gz
          share/bash-completion/completions/dbupdate share/bash-completion/completions/labcurves
          share/bash-completion/completions/labprofile)
    if(NOT EXISTS ${prefix}/${f})
        message(FATAL_ERROR "missing from the installed package: ${f}")
    endif()
endforeach()
# The API reference, when the build makes it.
if(DOCS)
    foreach(f share/doc/LabCore/labcore.qch share/doc/LabCore/html/index.html
              share/doc/LabCore/html/classProfile.html)
        if(NOT EXISTS ${prefix}/${f})
            message(FATAL_ERROR "missing from the installed package: ${f}")
        endif()
    endforeach()
endif()
# The installed labcurves finds the installed library by itself.
run(${prefix}/bin/labcurves --version)
# The installed labprofile finds its catalogue where the package puts it.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=zh_CN.UTF-8 LANGUAGE=
    ${prefix}/bin/labprofile --db ${WORK_DIR}/missing.db list ERROR_VARIABLE out)
if(NOT out MATCHES "没有这个文件")
    message(FATAL_ERROR "the installed labprofile speaks no Chinese:\n${out}")
endif()
# A sanitized library needs its runtime loaded first, so the consumer is
# built with the same instrumentation.
set(consumer_flags)
if(SANITIZE)
    set(consumer_flags -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined
                       -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} ${consumer_flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
file(MAKE_DIRECTORY ${WORK_DIR}/run)
execute_process(COMMAND ${WORK_DIR}/build/settingsdemo
    WORKING_DIRECTORY ${WORK_DIR}/run RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the consumer failed (${rc}):\n${out}")
endif()
message(STATUS "${out}")
