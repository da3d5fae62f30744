# Debian packages, built by `make package` (cpack on the release build of the
# "package" preset). One package for each kind of user:
#   vantrel          the window, with its desktop entry, metadata and icons
#   vantrel-cli      the command line, for scripts and servers: no Qt, no fonts
#   libvantrel-dev   the libraries' headers and static archives, and the CMake
#                    package for find_package(Vantrel)
# Each installs its own copy of the copyright file, and with
# VANTREL_DEBIAN_FILES (on in that preset) the Debian changelog and lintian
# overrides, which Debian wants in each package and nobody wants elsewhere.

option(VANTREL_DEBIAN_FILES "Install the Debian changelog and lintian overrides with each package" OFF)
if(VANTREL_DEBIAN_FILES AND NOT VANTREL_SCDOC)
    message(FATAL_ERROR "The Debian packages need their manual pages, which need scdoc: scripts/install-deps.sh")
endif()

set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "${VANTREL_VENDOR}")
set(CPACK_PACKAGE_CONTACT "Vantrel maintainers <maintainers@mellowby.example>")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# Each package's description starts with its own synopsis; this keeps CPack
# from putting the project's one-line description in front of it.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/cpack-options.cmake")

# The Debian revision comes from the changelog's newest entry; a test checks
# that its upstream part is this project's version.
set(changelog "${PROJECT_SOURCE_DIR}/packaging/changelog")
file(STRINGS "${changelog}" newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^vantrel \\(([^)-]+)-([^)]+)\\)")
    message(FATAL_ERROR "packaging/changelog: the first line names no version: ${newest}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE "${CMAKE_MATCH_2}")

# The changelog as Debian ships it: gzip -9n, without name or time stamp, so
# that the same text always gives the same bytes.
set(debian_docs "${PROJECT_BINARY_DIR}/packaging")
configure_file("${changelog}" "${debian_docs}/changelog.Debian" COPYONLY)
find_program(VANTREL_GZIP gzip REQUIRED)
execute_process(COMMAND "${VANTREL_GZIP}" -9n
    INPUT_FILE "${debian_docs}/changelog.Debian"
    OUTPUT_FILE "${debian_docs}/changelog.Debian.gz"
    COMMAND_ERROR_IS_FATAL ANY)

# The machine-readable copyright file, its licence text taken from LICENSE.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*)$")
    message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
endif()
set(vantrel_copyright "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" body)
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " vantrel_licence_text " ${body}")
configure_file(packaging/copyright.in "${debian_docs}/copyright" @ONLY)

set(description_intro
    "Vantrel turns a plain download address (HTTP, FTP and the like) into the\n"
    "links that the Thunder and FlashGet download managers accept, and such\n"
    "links back into the address they hide. Addresses travel as GBK bytes, as\n"
    "those managers expect, and every link written reads back as exactly its\n"
    "address.\n"
    "\n")
string(CONCAT description_intro ${description_intro})

# vantrel_package(<component> <package> <section> <synopsis> <description>...)
# The description's lines hold no semicolon, which would split them.
function(vantrel_package component package section synopsis)
    string(TOUPPER "${component}" upper)
    set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} "${component}" PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME "${package}" PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION "${section}" PARENT_SCOPE)
    string(CONCAT description "${synopsis}\n" ${ARGN})
    set(CPACK_DEBIAN_${upper}_DESCRIPTION "${description}" PARENT_SCOPE)
    install(FILES "${debian_docs}/copyright"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}"
        COMPONENT "${component}")
    if(VANTREL_DEBIAN_FILES)
        install(FILES "${debian_docs}/changelog.Debian.gz"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}"
            COMPONENT "${component}")
        configure_file(packaging/lintian-overrides.in "${debian_docs}/${package}/lintian-overrides" @ONLY)
        install(FILES "${debian_docs}/${package}/lintian-overrides"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME "${package}"
            COMPONENT "${component}")
    endif()
endfunction()

set(CPACK_COMPONENTS_ALL "")

if(TARGET vantrel)
    vantrel_package(Vantrel_Window vantrel utils
        "convert download addresses to and from Thunder and FlashGet links"
        "${description_intro}"
        "This package holds the desktop program: one small window, whose texts\n"
        "are Chinese. Without a Song (Ming) and a sans-serif CJK font they show\n"
        "as empty boxes, so it recommends one of each.\n"
        "\n"
        "It also holds an offline page that converts in any browser, built from\n"
        "the same code: /usr/share/vantrel/web/vantrel.html.\n")
    # Each pair: the face the window asks for, or Noto CJK, which has both.
    # Qt's own texts in Chinese (its buttons and menus) come from Qt's translations.
    set(CPACK_DEBIAN_VANTREL_WINDOW_PACKAGE_RECOMMENDS
        "fonts-arphic-uming | fonts-noto-cjk, fonts-wqy-microhei | fonts-noto-cjk, qttranslations5-l10n")
endif()

if(TARGET vantrel_cli)
    vantrel_package(Vantrel_Cli vantrel-cli utils
        "convert download links in bulk on the command line"
        "${description_intro}"
        "This package holds vantrel-cli, the command-line program. It converts\n"
        "many links at once, Thunder, FlashGet and qqdl alike, from files or\n"
        "standard input. It repairs links damaged in circulation and names each\n"
        "repair, finds the links in any text, and writes JSON Lines for other\n"
        "programs. It needs neither Qt nor a display.\n")
endif()

# The static archives need ICU's at link time, and its CMake module finds them.
if(NOT WIN32)
    set(CPACK_DEBIAN_VANTREL_DEVELOPMENT_PACKAGE_DEPENDS "libicu-dev")
endif()
vantrel_package(Vantrel_Development libvantrel-dev libdevel
    "C++ libraries for Thunder, FlashGet and qqdl download links"
    "${description_intro}"
    "This package holds the C++20 headers, the static libraries and the CMake\n"
    "package configuration: find_package(Vantrel CONFIG) gives the targets\n"
    "Vantrel::codec, the exact codec, and Vantrel::reader, which reads links\n"
    "as they circulate and converts between Unicode and GBK.\n")

include(CPack)
