# cmake -DLIBRARY=libkestplay.so -P CheckExports.cmake: fails unless the library
# - exports the C API (kestplay_*) and the C++ API's namespace (kestplay::, with the type
#   information and virtual tables of its classes) and nothing else;
# - calls nothing that prints on the standard streams, ends the process or takes signals;
# - is named libkestplay.so.MAJOR inside (its SONAME).
find_program(NM nm REQUIRED)
find_program(CXXFILT c++filt REQUIRED)
find_program(OBJDUMP objdump REQUIRED)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} COMMAND ${CXXFILT}
    OUTPUT_VARIABLE defined RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${defined}")
set(apiSymbols 0)
foreach(line ${lines})
    # "0000000000012340 T kestplay_open": the name is what follows the type.
    string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" name "${line}")
    if(name STREQUAL "")
        continue()
    endif()
    # (A sanitizer build's library has the leak sanitizer's suppressions too.)
    if(NOT name MATCHES "^(kestplay_|kestplay::|typeinfo for kestplay::|typeinfo name for kestplay::|vtable for kestplay::)"
       AND NOT name STREQUAL "__lsan_default_suppressions")
        message(SEND_ERROR "exported but no part of the API: ${name}")
    endif()
    math(EXPR apiSymbols "${apiSymbols} + 1")
endforeach()
if(apiSymbols LESS 10)
    message(FATAL_ERROR "only ${apiSymbols} symbols exported: the API is missing")
endif()

execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)
string(REPLACE "\n" ";" lines "${undefined}")
foreach(line ${lines})
    string(REGEX REPLACE "^ *U " "" name "${line}")
    string(REGEX REPLACE "@.*" "" name "${name}")
    if(name MATCHES "^(stdout|stderr|stdin|printf|vprintf|fprintf|vfprintf|puts|fputs|putchar|fputc|putc|perror|exit|_exit|_Exit|quick_exit|atexit|signal|sigaction|SDL_Log.*)$")
        message(SEND_ERROR "the library calls ${name}")
    endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers)
if(NOT headers MATCHES "SONAME +libkestplay\\.so\\.[0-9]+\n")
    message(SEND_ERROR "the library's SONAME is not libkestplay.so.MAJOR")
endif()
message(STATUS "${apiSymbols} symbols exported, all of the API")
