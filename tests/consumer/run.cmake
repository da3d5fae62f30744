# Configures, builds and runs tests/consumer against the Vantrel package
# installed under PREFIX. With BUILD_DIR, it first installs that build's
# libraries there (a scratch prefix).
#   cmake -D PREFIX=... -D WORK_DIR=... -D VERSION=... [-D BUILD_DIR=...]
#         [-D GENERATOR=...] [-D CXX=...] [-D CXX_FLAGS=...] [-D BUILD_TYPE=...] -P run.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run-step.cmake)

set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

if(DEFINED BUILD_DIR)
    file(REMOVE_RECURSE "${PREFIX}")
    run("installing the libraries" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
        --component Vantrel_Development)
endif()

set(options "-DCMAKE_PREFIX_PATH=${PREFIX}")
foreach(setting GENERATOR:-G CXX:-DCMAKE_CXX_COMPILER= CXX_FLAGS:-DCMAKE_CXX_FLAGS=
                BUILD_TYPE:-DCMAKE_BUILD_TYPE=)
    string(REPLACE ":" ";" setting "${setting}")
    list(GET setting 0 name)
    list(GET setting 1 option)
    if(DEFINED ${name})
        if(option STREQUAL "-G")
            list(APPEND options -G "${${name}}")
        else()
            list(APPEND options "${option}${${name}}")
        endif()
    endif()
endforeach()
run("configuring" "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}" -B "${build}" ${options})

# The package found must be the one under PREFIX, in the version expected,
# not another copy somewhere on the machine.
file(STRINGS "${build}/CMakeCache.txt" found REGEX "^Vantrel_DIR:")
string(REGEX REPLACE "^[^=]*=" "" found "${found}")
cmake_path(IS_PREFIX PREFIX "${found}" NORMALIZE inside)
if(NOT inside)
    message(FATAL_ERROR "consumer: found Vantrel in ${found}, not under ${PREFIX}")
endif()
file(READ "${found}/VantrelConfigVersion.cmake" version_file)
if(NOT version_file MATCHES "PACKAGE_VERSION \"${VERSION}\"")
    message(FATAL_ERROR "consumer: the package in ${found} is not version ${VERSION}")
endif()
message(STATUS "consumer: found Vantrel ${VERSION} in ${found}")

run("building" "${CMAKE_COMMAND}" --build "${build}")
run("running" "${build}/consumer" "http://example.com/file.zip" "ftp://host/目录/名字 ZZ[FLASHGET].rar")
