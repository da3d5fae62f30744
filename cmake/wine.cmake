# The wine prefix the tests run in, made by the build rather than by the first
# test, so that no test or test discovery waits for wine to set itself up.
# Included when cross-compiling for Windows with wine as the emulator.
find_program(VANTREL_WINEBOOT wineboot REQUIRED)
find_program(VANTREL_WINESERVER wineserver REQUIRED)
set(prefix ${CMAKE_BINARY_DIR}/wine)
add_custom_command(OUTPUT ${prefix}/system.reg
    # wineserver -w waits until the new prefix is written out.
    COMMAND env ${VANTREL_WINE_ENV} ${VANTREL_WINEBOOT} --init
    COMMAND env ${VANTREL_WINE_ENV} ${VANTREL_WINESERVER} -w
    COMMENT "Making the wine prefix for the tests"
    VERBATIM)
add_custom_target(vantrel_wine_prefix ALL DEPENDS ${prefix}/system.reg)
