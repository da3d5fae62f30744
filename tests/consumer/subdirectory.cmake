# Configures, builds and runs tests/consumer/subdirectory: Vantrel's sources
# added to another project with add_subdirectory.
#   cmake -D SOURCE_DIR=... -D WORK_DIR=... [-D GENERATOR=...] [-D CXX=...] -P subdirectory.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run-step.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
set(options "-DVANTREL_SOURCE_DIR=${SOURCE_DIR}")
if(DEFINED GENERATOR)
    list(APPEND options -G "${GENERATOR}")
endif()
if(DEFINED CXX)
    list(APPEND options "-DCMAKE_CXX_COMPILER=${CXX}")
endif()
run("configuring" "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/subdirectory" -B "${WORK_DIR}" ${options})
run("building" "${CMAKE_COMMAND}" --build "${WORK_DIR}")
run("running" "${WORK_DIR}/consumer" "http://example.com/file.zip" "ftp://host/目录/名字.rar")
