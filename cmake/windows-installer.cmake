# The Windows installer: vantrel-VERSION-setup-x64.exe, made by makensis from
# packaging/windows/vantrel.nsi with the stripped programs, the licence and,
# when the web preset has built it (VANTREL_WEB_PAGE), the offline page. Part
# of the build, so that its test under wine always has the current one.
find_program(VANTREL_MAKENSIS makensis)
if(NOT VANTREL_MAKENSIS)
    message(STATUS "makensis not found: no Windows installer (scripts/install-deps.sh installs nsis)")
    return()
endif()

# The installer's file properties name the licence's copyright holders.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright " LIMIT_COUNT 1)

set(VANTREL_INSTALLER ${PROJECT_BINARY_DIR}/vantrel-${PROJECT_VERSION}-setup-x64.exe)
set(script ${PROJECT_SOURCE_DIR}/packaging/windows/vantrel.nsi)
set(defines
    -DVERSION=${PROJECT_VERSION}
    "-DPUBLISHER=${VANTREL_VENDOR}"
    -DHOMEPAGE=${PROJECT_HOMEPAGE_URL}
    "-DCOPYRIGHT=${copyright}"
    -DWINDOW=$<TARGET_FILE:vantrel>
    -DCLI=$<TARGET_FILE:vantrel_cli>
    -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
    -DICON=${PROJECT_SOURCE_DIR}/resources/vantrel-app.ico
    -DOUTFILE=${VANTREL_INSTALLER})
set(inputs ${script} ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/resources/vantrel-app.ico)
if(VANTREL_WEB_PAGE)
    list(APPEND defines -DPAGE=${VANTREL_WEB_PAGE})
    list(APPEND inputs ${VANTREL_WEB_PAGE})
endif()
# -V2: warnings and errors only; -WX: a warning fails the build, as in the C++.
add_custom_command(OUTPUT ${VANTREL_INSTALLER}
    COMMAND ${VANTREL_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 ${defines} ${script}
    DEPENDS vantrel vantrel_cli ${inputs}
    COMMENT "Making vantrel-${PROJECT_VERSION}-setup-x64.exe"
    VERBATIM)
add_custom_target(vantrel_windows_installer ALL DEPENDS ${VANTREL_INSTALLER})
