# The portable download for Windows: vantrel-VERSION-windows-x64.zip with
# both programs, the licence and a short README.txt, in a folder of its name;
# and the offline page when the web preset has built it (VANTREL_WEB_PAGE).
set(vantrel_zip_name vantrel-${PROJECT_VERSION}-windows-x64)
set(vantrel_zip_stage ${PROJECT_BINARY_DIR}/zip/${vantrel_zip_name})
set(vantrel_zip_files $<TARGET_FILE:vantrel> $<TARGET_FILE:vantrel_cli> ${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_BINARY_DIR}/zip/README.txt)
set(VANTREL_ZIP_PAGE_LINES "")
if(VANTREL_WEB_PAGE)
    list(APPEND vantrel_zip_files ${VANTREL_WEB_PAGE})
    set(VANTREL_ZIP_PAGE_LINES "  vantrel.html      离线网页版：用浏览器打开，不联网。The offline page: open it in a browser.\n")
endif()
# Notepad on older Windows shows only CR LF as a line break.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${PROJECT_BINARY_DIR}/zip/README.txt
    @ONLY NEWLINE_STYLE CRLF)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${vantrel_zip_name}.zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${vantrel_zip_stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vantrel_zip_stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${vantrel_zip_files} ${vantrel_zip_stage}
    COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/zip
        ${CMAKE_COMMAND} -E tar cf ${PROJECT_BINARY_DIR}/${vantrel_zip_name}.zip --format=zip ${vantrel_zip_name}
    DEPENDS vantrel vantrel_cli ${vantrel_zip_files}
    COMMENT "Packing ${vantrel_zip_name}.zip"
    VERBATIM)
add_custom_target(vantrel_windows_zip DEPENDS ${PROJECT_BINARY_DIR}/${vantrel_zip_name}.zip)
