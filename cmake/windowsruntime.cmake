# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# What a Windows build of the program needs beside its .exe, which is what
# windeployqt would gather: the Qt DLLs, the platform plugin in platforms/,
# the native style in styles/, the mingw runtime DLLs (Qt's own DLLs import
# them, so they cannot be linked statically into the .exe alone) and a
# qt.conf that keeps Qt from looking for plugins where it was built.
#
# Every program of the build goes to bin/, and the target windows_runtime
# copies all of it there, so the tests run from the build tree; install()
# puts the program's share of it flat in the install prefix, which is the
# folder the .zip and the installer ship.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_INSTALL_BINDIR .)

# The mingw runtime, from the compiler itself.
set(_mingw_runtime)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${_path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${dll}")
    endif()
    list(APPEND _mingw_runtime "${_path}")
endforeach()

file(WRITE ${PROJECT_BINARY_DIR}/qt.conf "[Paths]\nPrefix = .\nPlugins = .\n")

set(_qt_dlls $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>)
set(_platforms $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>)
set(_styles $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>)

# The tests also need Qt Test, and the offscreen platform for runs
# without a display.
set(_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
add_custom_target(windows_runtime ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_bin}/platforms ${_bin}/styles
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_mingw_runtime} ${_qt_dlls}
            $<TARGET_FILE:Qt6::Test> ${PROJECT_BINARY_DIR}/qt.conf ${_bin}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_platforms}
            $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin> ${_bin}/platforms
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_styles} ${_bin}/styles
    VERBATIM)

install(FILES ${_mingw_runtime} ${_qt_dlls} ${PROJECT_BINARY_DIR}/qt.conf DESTINATION .)
install(FILES ${_platforms} DESTINATION platforms)
install(FILES ${_styles} DESTINATION styles)

# The same sources give the same .exe: no link time in its header (it is
# used only to match bound imports and debug files, neither of which the
# program has).
add_link_options(-Wl,--no-insert-timestamp)
