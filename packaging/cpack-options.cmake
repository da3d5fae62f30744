# Read by cpack as it builds the packages. Each Debian package's description
# begins with a synopsis of its own, which CPack would otherwise follow the
# project's one-line description with.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
