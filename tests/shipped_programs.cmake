# What the shipped programs must not carry, checked in the built files:
#   - the name of the environment variable through which they once pretended
#     to have no GBK converter (test builds now link a backend without one),
#     in ASCII or UTF-16;
#   - in vantrel-cli, the windows' layer (vantrel_app): neither linked by the
#     program or its core library, nor one of its symbols (where the window's
#     file has symbols to show that the look finds them).
# cmake -DPROGRAMS=a;b -DCLI=file -DWINDOW=file -DCLI_LINKS=targets -P shipped_programs.cmake
cmake_minimum_required(VERSION 3.25)

set(seam VANTREL_PRETEND_NO_GBK)
# Any symbol in the namespace vantrel::app, as GCC and Clang write it.
set(app_symbol "7vantrel3app")

# Whether `file` holds `pattern` as ASCII or UTF-16 text.
function(holds file pattern out)
    file(STRINGS "${file}" ascii REGEX "${pattern}")
    file(STRINGS "${file}" wide REGEX "${pattern}" ENCODING UTF-16LE)
    if(ascii OR wide)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# The look itself, on bytes that hold the name among others.
set(sample "${CMAKE_CURRENT_BINARY_DIR}/shipped_programs_sample.bin")
string(ASCII 1 2 200 bytes)
file(WRITE "${sample}" "${bytes}${seam}${bytes}")
holds("${sample}" "${seam}" found)
if(NOT found)
    message(FATAL_ERROR "the look does not find ${seam} in a file that holds it")
endif()
file(REMOVE "${sample}")

set(failed "")
foreach(program IN LISTS PROGRAMS)
    if(NOT EXISTS "${program}")
        message(FATAL_ERROR "${program} is not built")
    endif()
    holds("${program}" "${seam}" found)
    if(found)
        string(APPEND failed "${program} holds ${seam}\n")
    endif()
endforeach()

if(CLI)
    if("vantrel_app" IN_LIST CLI_LINKS)
        string(APPEND failed "vantrel-cli links vantrel_app\n")
    endif()
    set(symbols_seen FALSE)
    if(WINDOW)
        holds("${WINDOW}" "${app_symbol}" symbols_seen)
    endif()
    if(symbols_seen)
        holds("${CLI}" "${app_symbol}" found)
        if(found)
            string(APPEND failed "${CLI} holds symbols of vantrel::app\n")
        endif()
    else()
        message(STATUS "No symbols in the window's file to compare with: vantrel-cli's checked by its links alone")
    endif()
endif()

if(failed)
    message(FATAL_ERROR "${failed}")
endif()
