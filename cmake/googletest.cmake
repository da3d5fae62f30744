# GoogleTest for the tests: the installed package, or, where the target has
# none (a cross build), built from its sources with the project's compiler;
# Debian's googletest package puts them in /usr/src/googletest.
set(VANTREL_GTEST_SOURCE_DIR "" CACHE PATH "Build GoogleTest from these sources instead of finding it")

if(VANTREL_GTEST_SOURCE_DIR)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # The C runtime as the project links it, not GoogleTest's static choice (MSVC).
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${VANTREL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # Its code is not ours: our warnings-as-errors do not apply.
    set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    # GoogleTest 1.11 and later name them GTest:: themselves.
    if(NOT TARGET GTest::gtest_main)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)
