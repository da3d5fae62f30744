# Manual pages, written in scdoc and turned into roff at build time.
#
#   vantrel_add_man_page(<name> <section> <scdoc source> COMPONENT <component>)
#
# builds <name>.<section>.gz beside the calling folder's binaries and installs
# it under the man folder of its section. Pages are compressed here, with
# gzip -9n (no name, no time stamp), as Debian wants them in its packages.
# Without scdoc no page is built, and packaging refuses to start.

find_program(VANTREL_SCDOC scdoc)
find_program(VANTREL_GZIP gzip)

function(vantrel_add_man_page name section source)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "COMPONENT" "")
    if(NOT arg_COMPONENT)
        message(FATAL_ERROR "vantrel_add_man_page(${name}): COMPONENT is required")
    endif()
    if(NOT UNIX OR NOT VANTREL_SCDOC OR NOT VANTREL_GZIP)
        return()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    set(page "${CMAKE_CURRENT_BINARY_DIR}/man/${name}.${section}")
    add_custom_command(OUTPUT "${page}.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/man"
        COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" "${VANTREL_SCDOC}" "${source}" "${page}"
        COMMAND "${VANTREL_GZIP}" -9nf "${page}"
        DEPENDS "${source}"
        COMMENT "Manual page ${name}(${section})"
        VERBATIM)
    add_custom_target(man_${name} ALL DEPENDS "${page}.gz")
    install(FILES "${page}.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}"
        COMPONENT "${arg_COMPONENT}")
endfunction()
