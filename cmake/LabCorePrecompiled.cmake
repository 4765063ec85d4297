# Precompiled headers shared by the whole build.
#
# The Qt headers that nearly every source of ours includes (precompiled.h)
# are compiled once, by a target of their own, and every library, program and
# test reuses that result: parsing them again for each source was most of
# the build's time. The host target sees Qt Core's and Qt SQL's headers but
# none of the definitions that differ between targets (QT_SQL_LIB,
# QT_TESTCASE_BUILDDIR, a target's own paths): the compiler refuses a
# precompiled header in a source whose definitions disagree with those it
# was made with. A build without them: -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON.
add_library(labcore_precompiled OBJECT ${CMAKE_CURRENT_LIST_DIR}/precompiled.cpp)
target_link_libraries(labcore_precompiled PRIVATE Qt6::Core)
target_include_directories(labcore_precompiled SYSTEM PRIVATE
    $<TARGET_PROPERTY:Qt6::Sql,INTERFACE_INCLUDE_DIRECTORIES>)
target_precompile_headers(labcore_precompiled PRIVATE ${CMAKE_CURRENT_LIST_DIR}/precompiled.h)

# labcore_use_precompiled_headers(<target>)
# Compiles the target's sources with the shared headers already parsed.
function(labcore_use_precompiled_headers target)
    target_precompile_headers(${target} REUSE_FROM labcore_precompiled)
endfunction()
