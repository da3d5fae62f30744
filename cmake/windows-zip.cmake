# The portable download for Windows: vantrel-VERSION-windows-x64.zip with
# both programs, the licence and a short README.txt, in a folder of its name.
set(vantrel_zip_name vantrel-${PROJECT_VERSION}-windows-x64)
set(vantrel_zip_stage ${PROJECT_BINARY_DIR}/zip/${vantrel_zip_name})
# Notepad on older Windows shows only CR LF as a line break.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${PROJECT_BINARY_DIR}/zip/README.txt
    @ONLY NEWLINE_STYLE CRLF)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${vantrel_zip_name}.zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${vantrel_zip_stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vantrel_zip_stage}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vantrel> $<TARGET_FILE:vantrel_cli>
        ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/zip/README.txt ${vantrel_zip_stage}
    COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/zip
        ${CMAKE_COMMAND} -E tar cf ${PROJECT_BINARY_DIR}/${vantrel_zip_name}.zip --format=zip ${vantrel_zip_name}
    DEPENDS vantrel vantrel_cli ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/zip/README.txt
    COMMENT "Packing ${vantrel_zip_name}.zip"
    VERBATIM)
add_custom_target(vantrel_windows_zip DEPENDS ${PROJECT_BINARY_DIR}/${vantrel_zip_name}.zip)
