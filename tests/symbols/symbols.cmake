# cmake -DNM=<nm> -DLIBRARY=<libLabCore.so> -DLIST=<file> [-DUPDATE=ON] -P symbols.cmake
# Compares the defined dynamic symbols of LIBRARY (mangled names, one a
# line, sorted) with LIST, or with UPDATE writes them to LIST.

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${err}")
endif()

# "<address> <type> <name>"; the linker's own markers are no part of the
# interface.
string(REPLACE "\n" ";" lines "${out}")
set(exported)
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name MATCHES "^(_edata|_end|__bss_start|_init|_fini)$")
            list(APPEND exported "${name}")
        endif()
    endif()
endforeach()
list(REMOVE_DUPLICATES exported)
list(SORT exported)

set(header "# The dynamic symbols of libLabCore.so, one mangled name a line.\n# Written by `cmake --build <build> --target update_core_symbols`; see tests/symbols.\n")
if(UPDATE)
    list(JOIN exported "\n" body)
    file(WRITE ${LIST} "${header}${body}\n")
    list(LENGTH exported count)
    message(STATUS "${LIST}: ${count} symbols")
    return()
endif()

file(STRINGS ${LIST} committed REGEX "^[^#]")
set(appeared ${exported})
list(REMOVE_ITEM appeared ${committed})
set(disappeared ${committed})
list(REMOVE_ITEM disappeared ${exported})
if(NOT appeared AND NOT disappeared)
    return()
endif()

find_program(CXXFILT c++filt)
function(readable var)
    set(text "")
    foreach(symbol IN LISTS ARGN)
        set(shown "${symbol}")
        if(CXXFILT)
            execute_process(COMMAND ${CXXFILT} "${symbol}" OUTPUT_VARIABLE shown
                OUTPUT_STRIP_TRAILING_WHITESPACE)
        endif()
        string(APPEND text "    ${shown}  (${symbol})\n")
    endforeach()
    set(${var} "${text}" PARENT_SCOPE)
endfunction()
readable(appeared_text ${appeared})
readable(disappeared_text ${disappeared})
message(FATAL_ERROR "The exported symbols of ${LIBRARY} differ from ${LIST}.\n"
    "Exported but not listed:\n${appeared_text}"
    "Listed but no longer exported:\n${disappeared_text}"
    "A test-only or private symbol must stay hidden (no LABCORE_EXPORT; tests reach "
    "it through CoreForTests). If the change of the interface is meant, run\n"
    "    cmake --build <build folder> --target update_core_symbols\n"
    "and commit the updated list with the change.")
