# The release notes that ship with the packages must describe the version
# being built: the Debian changelog's newest entry and the AppStream
# metadata's newest release.
#   cmake -D VERSION=... -D CHANGELOG=... -D METAINFO=... -P release_notes.cmake
file(STRINGS "${CHANGELOG}" newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^vantrel \\(([^)-]+)-[^)]+\\) ")
    message(FATAL_ERROR "${CHANGELOG}: the first line names no version: ${newest}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${CHANGELOG}: the newest entry is for ${CMAKE_MATCH_1}, the project is ${VERSION}")
endif()

file(READ "${METAINFO}" metainfo)
if(NOT metainfo MATCHES "<releases>[ \t\n]*<release version=\"([^\"]+)\"")
    message(FATAL_ERROR "${METAINFO}: no release listed")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${METAINFO}: the newest release is ${CMAKE_MATCH_1}, the project is ${VERSION}")
endif()
