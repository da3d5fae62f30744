# Options. The products default to on and the developer's tools (tests,
# fuzzers, benchmarks) to whether this is the top-level project, so that
# add_subdirectory(vantrel) or FetchContent builds only the libraries and
# needs neither Qt nor GoogleTest.
option(VANTREL_BUILD_UI "Build the Qt Widgets program (vantrel)" ${PROJECT_IS_TOP_LEVEL})
option(VANTREL_BUILD_CLI "Build the console program (vantrel-cli)" ${PROJECT_IS_TOP_LEVEL})
option(VANTREL_BUILD_TESTS "Build the tests" ${PROJECT_IS_TOP_LEVEL})
option(VANTREL_BUILD_FUZZERS "Build the fuzz targets (libFuzzer with clang, a corpus replayer otherwise)"
    ${PROJECT_IS_TOP_LEVEL})
option(VANTREL_BUILD_BENCHMARKS "Build the benchmark programs" OFF)

if(PROJECT_IS_TOP_LEVEL)
    set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
endif()
