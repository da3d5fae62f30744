# The window's sources checked by the Windows compiler, without a Qt for
# Windows: each qt/*.cpp, and the code moc generates from qt/*.h, compiled with
# -fsyntax-only against the build machine's Qt 6 headers, with the forms made
# by its uic. Qt's headers take the platform from the compiler, so the
# Windows branches of Qt and of the program are the ones read; the parts of Qt
# configured at Qt's own build (qconfig.h: which features exist) stay those of
# Debian's Linux build. Nothing is linked: the window itself is not built here.
set(VANTREL_HOST_QT_INCLUDE_DIR /usr/include/x86_64-linux-gnu/qt6 CACHE PATH
    "Qt 6 headers of the build machine, for the Windows syntax check of the window")
set(VANTREL_HOST_QT_LIBEXEC_DIR /usr/lib/qt6/libexec CACHE PATH
    "Where the build machine's Qt 6 keeps uic and moc")
find_program(VANTREL_HOST_UIC uic PATHS ${VANTREL_HOST_QT_LIBEXEC_DIR} NO_DEFAULT_PATH REQUIRED)
find_program(VANTREL_HOST_MOC moc PATHS ${VANTREL_HOST_QT_LIBEXEC_DIR} NO_DEFAULT_PATH REQUIRED)
if(NOT EXISTS ${VANTREL_HOST_QT_INCLUDE_DIR}/QtWidgets/QWidget)
    message(FATAL_ERROR "No Qt 6 Widgets headers in ${VANTREL_HOST_QT_INCLUDE_DIR} (VANTREL_HOST_QT_INCLUDE_DIR)")
endif()

set(ui_dir ${PROJECT_SOURCE_DIR}/qt)
set(out ${CMAKE_BINARY_DIR}/ui-windows-syntax)
file(GLOB forms CONFIGURE_DEPENDS ${ui_dir}/*.ui)
file(GLOB headers CONFIGURE_DEPENDS ${ui_dir}/*.h)
file(GLOB sources CONFIGURE_DEPENDS ${ui_dir}/*.cpp)
# Which headers moc reads is decided here: look again when one changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${headers})

set(generated)
foreach(form IN LISTS forms)
    get_filename_component(name ${form} NAME_WE)
    add_custom_command(OUTPUT ${out}/ui_${name}.h
        COMMAND ${VANTREL_HOST_UIC} ${form} -o ${out}/ui_${name}.h
        DEPENDS ${form} VERBATIM)
    list(APPEND generated ${out}/ui_${name}.h)
endforeach()
foreach(header IN LISTS headers)
    file(STRINGS ${header} meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(meta)
        get_filename_component(name ${header} NAME_WE)
        get_filename_component(file ${header} NAME)
        add_custom_command(OUTPUT ${out}/moc_${name}.cpp
            COMMAND ${VANTREL_HOST_MOC} -f${file} ${header} -o ${out}/moc_${name}.cpp
            DEPENDS ${header} VERBATIM)
        list(APPEND sources ${out}/moc_${name}.cpp)
    endif()
endforeach()

set(qt ${VANTREL_HOST_QT_INCLUDE_DIR})
# As Qt's CMake package compiles a Widgets program for Windows with MinGW, and
# with the definitions qt/CMakeLists.txt gives vantrel_qt (keep them in step).
set(flags -std=c++20 -fsyntax-only
    -DUNICODE -D_UNICODE -DWIN32 -DWIN64 -DMINGW_HAS_SECURE_API=1
    -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_NETWORK_LIB
    -DVANTREL_APP_ID=\"${VANTREL_APP_ID}\"
    -isystem ${qt} -isystem ${qt}/QtCore -isystem ${qt}/QtGui -isystem ${qt}/QtWidgets -isystem ${qt}/QtNetwork
    -I${ui_dir} -I${out}
    -I${PROJECT_SOURCE_DIR}/codec/include -I${PROJECT_SOURCE_DIR}/reader/include -I${PROJECT_SOURCE_DIR}/app/include
    -I${PROJECT_BINARY_DIR}/generated
    # The project's warnings, as for every target.
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast)
if(CMAKE_COMPILE_WARNING_AS_ERROR)
    list(APPEND flags -Werror)
endif()

file(GLOB library_headers CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/codec/include/vantrel/*.h ${PROJECT_SOURCE_DIR}/reader/include/vantrel/*.h
    ${PROJECT_SOURCE_DIR}/app/include/vantrel/app/*.h)
set(stamps)
foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    add_custom_command(OUTPUT ${out}/${name}.checked
        COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${source}
        COMMAND ${CMAKE_COMMAND} -E touch ${out}/${name}.checked
        DEPENDS ${source} ${headers} ${generated} ${library_headers}
        COMMENT "Checking ${name} with the Windows compiler against Qt's headers"
        VERBATIM)
    list(APPEND stamps ${out}/${name}.checked)
endforeach()
add_custom_target(vantrel_qt_windows_syntax ALL DEPENDS ${stamps})
