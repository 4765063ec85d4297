# cmake -DLOG=<warnings.log> -DQCH=<labcore.qch> -P checkdocs.cmake
# Fails while Doxygen reported anything about the public headers: an
# undocumented class, member, function, enum value or macro, or a comment
# that does not fit its declaration.
if(NOT EXISTS ${LOG} OR NOT EXISTS ${QCH})
    message(FATAL_ERROR "The API reference has not been built: build the target docs.")
endif()
file(READ ${LOG} warnings)
string(STRIP "${warnings}" warnings)
if(warnings)
    message(FATAL_ERROR "Doxygen's warnings on the public headers (document every public "
        "symbol where it is declared; see docs/api):\n${warnings}")
endif()
