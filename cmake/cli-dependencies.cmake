# The command line's header-only libraries in a cross build: CLI11
# (libcli11-dev) and JSON for Modern C++ (nlohmann-json3-dev) of the build
# machine, as vantrel_cli11 and vantrel_json. Only their own folders are put on
# the include path, staged apart: /usr/include itself would put the build
# machine's C library headers before the target's. Natively, cli/CMakeLists.txt
# takes both from their CMake packages instead.
set(VANTREL_HOST_INCLUDE_DIR /usr/include CACHE PATH
    "Where the build machine keeps CLI/ and nlohmann/, for a cross build")
foreach(library IN ITEMS "cli11;CLI;CLI.hpp" "json;nlohmann;json.hpp")
    list(GET library 0 name)
    list(GET library 1 folder)
    list(GET library 2 header)
    if(NOT EXISTS ${VANTREL_HOST_INCLUDE_DIR}/${folder}/${header})
        message(FATAL_ERROR "No ${folder}/${header} in ${VANTREL_HOST_INCLUDE_DIR} (VANTREL_HOST_INCLUDE_DIR)")
    endif()
    set(staged ${CMAKE_BINARY_DIR}/staged-include/${name})
    file(MAKE_DIRECTORY ${staged})
    file(CREATE_LINK ${VANTREL_HOST_INCLUDE_DIR}/${folder} ${staged}/${folder} SYMBOLIC COPY_ON_ERROR)
    add_library(vantrel_${name} INTERFACE)
    target_include_directories(vantrel_${name} SYSTEM INTERFACE ${staged})
endforeach()
