# Options. The products default to on and the developer's tools (tests,
# fuzzers, benchmarks) to whether this is the top-level project, so that
# add_subdirectory(vantrel) or FetchContent builds only the libraries and
# needs neither Qt nor GoogleTest.
# The window is Qt's on Linux and native Win32 on Windows.
set(vantrel_qt_window OFF)
set(vantrel_win32_window OFF)
if(PROJECT_IS_TOP_LEVEL)
    if(WIN32)
        set(vantrel_win32_window ON)
    else()
        set(vantrel_qt_window ON)
    endif()
endif()
option(VANTREL_BUILD_UI "Build the Qt Widgets program (vantrel)" ${vantrel_qt_window})
option(VANTREL_BUILD_WIN32 "Build the native Win32 program (vantrel.exe), Windows only" ${vantrel_win32_window})
if(VANTREL_BUILD_UI AND (WIN32 OR APPLE))
    message(FATAL_ERROR "VANTREL_BUILD_UI builds the Linux window; on Windows the window is VANTREL_BUILD_WIN32")
endif()
if(VANTREL_BUILD_UI AND VANTREL_BUILD_WIN32)
    message(FATAL_ERROR "VANTREL_BUILD_UI and VANTREL_BUILD_WIN32 both build vantrel: choose one")
endif()
if(VANTREL_BUILD_WIN32 AND NOT WIN32)
    message(FATAL_ERROR "VANTREL_BUILD_WIN32 builds a Windows program: use a Windows toolchain")
endif()
option(VANTREL_BUILD_CLI "Build the console program (vantrel-cli)" ${PROJECT_IS_TOP_LEVEL})
option(VANTREL_BUILD_TESTS "Build the tests" ${PROJECT_IS_TOP_LEVEL})
option(VANTREL_BUILD_FUZZERS "Build the fuzz targets (libFuzzer with clang, a corpus replayer otherwise)"
    ${PROJECT_IS_TOP_LEVEL})
option(VANTREL_BUILD_BENCHMARKS "Build the benchmark programs" OFF)
# Only with emscripten's toolchain (the web preset).
option(VANTREL_BUILD_WEB "Build the offline page (WebAssembly)" OFF)
if(VANTREL_BUILD_WEB AND NOT EMSCRIPTEN)
    message(FATAL_ERROR "VANTREL_BUILD_WEB needs emscripten's toolchain: cmake --preset web")
endif()
# Off: only the portable code, as processors other than x86 run it; CI
# builds and tests it so.
option(VANTREL_SIMD "Use the SIMD steps (x86: SSE2, SSSE3, AVX2; WebAssembly: SIMD128) where the compiler and processor have them" ON)
if(NOT VANTREL_SIMD)
    add_compile_definitions(VANTREL_NO_SIMD)
elseif(EMSCRIPTEN)
    # WebAssembly's 128-bit SIMD, and bulk memory (memcpy as one instruction):
    # every browser of the last years runs them, and Node from 16 on.
    add_compile_options(-msimd128 -mbulk-memory)
    add_link_options(-msimd128 -mbulk-memory)
endif()
if(EMSCRIPTEN)
    # The module is one program: optimised whole at link time, with the C
    # library's LTO build (which emscripten ships), so that the reader's
    # many small steps inline across the codec, the reader and the page.
    # Full LTO: emscripten ships no ThinLTO build of its libraries.
    add_compile_options(-flto)
    add_link_options(-flto)
endif()

if(PROJECT_IS_TOP_LEVEL)
    set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
endif()
