# Install rules for the libraries: their headers, the static libraries and
# an exported CMake package, so that another project can say
#   find_package(Vantrel CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE Vantrel::codec)    # or Vantrel::reader
# The programs install themselves beside their targets (qt/, win32/, cli/).

include(CMakePackageConfigHelpers)

set(package Vantrel)

# Distributions put package configs in their own places; let them choose.
set(VANTREL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/${package}"
    CACHE STRING "Where the CMake package config goes, relative to the install prefix")
set_property(CACHE VANTREL_INSTALL_CMAKEDIR PROPERTY TYPE PATH)
mark_as_advanced(VANTREL_INSTALL_CMAKEDIR)

# Each library with its public headers: the exact codec, and the reader and
# charset layer on it, which brings ICU with it off Windows.
set(vantrel_libraries vantrel_codec vantrel_reader)
set_target_properties(vantrel_codec PROPERTIES EXPORT_NAME codec)
set_target_properties(vantrel_reader PROPERTIES EXPORT_NAME reader)
install(DIRECTORY codec/include/ reader/include/
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
    COMPONENT Vantrel_Development)

set(vantrel_find_dependencies "")
if(NOT WIN32)
    set(vantrel_find_dependencies "find_dependency(ICU COMPONENTS uc data)")
endif()

install(TARGETS ${vantrel_libraries}
    EXPORT VantrelTargets
    RUNTIME COMPONENT Vantrel_Runtime
    LIBRARY COMPONENT Vantrel_Runtime NAMELINK_COMPONENT Vantrel_Development
    ARCHIVE COMPONENT Vantrel_Development
    INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

# A major version may change the interface; minor versions only add to it.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/${package}ConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)

configure_file(cmake/install-config.cmake.in "${PROJECT_BINARY_DIR}/${package}Config.cmake" @ONLY)

install(FILES
        "${PROJECT_BINARY_DIR}/${package}Config.cmake"
        "${PROJECT_BINARY_DIR}/${package}ConfigVersion.cmake"
    DESTINATION "${VANTREL_INSTALL_CMAKEDIR}"
    COMPONENT Vantrel_Development)

install(EXPORT VantrelTargets
    NAMESPACE Vantrel::
    DESTINATION "${VANTREL_INSTALL_CMAKEDIR}"
    COMPONENT Vantrel_Development)
