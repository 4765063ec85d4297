# cmake -DBUILD_DIR=<build> -DOBJECT=<probe object> -DSOURCE=<probe source> -P nodiscard.cmake
# Compiles the probe afresh and requires one "ignoring return value" warning
# for each line of it marked PROBE: a [[nodiscard]] that goes missing fails.
file(REMOVE ${OBJECT})
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target nodiscard_probe
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the probe did not compile:\n${out}")
endif()
file(STRINGS ${SOURCE} probes REGEX "// PROBE$")
list(LENGTH probes expected)
string(REGEX MATCHALL "ignoring return value" warnings "${out}")
list(LENGTH warnings found)
if(NOT found EQUAL expected)
    message(FATAL_ERROR "${expected} discarded results in ${SOURCE}, but ${found} warnings: "
        "a function whose only effect is its result lost its [[nodiscard]].\n${out}")
endif()
