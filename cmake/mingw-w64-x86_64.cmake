# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread and std::mutex need).
# The compilers and the search roots are Qt's own build's (mingw-w64-qt.cmake);
# this adds the project's API level, wide-character calls and linking.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-qt.cmake)

# Windows 7 API level at least (process attribute lists); UTF-16 Win32 calls.
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DUNICODE -D_UNICODE")
# One self-contained .exe: no MinGW runtime DLLs to ship or to find under Wine.
# The window's build links Qt's DLLs, which use the MinGW runtime DLLs: its
# programs share them (QX_MINGW_SHARED_RUNTIME), so one C++ runtime holds the
# heap and the exceptions on both sides of a Qt call. Qt's own folder is
# searched too (QX_QT_MINGW_PREFIX).
if(NOT QX_MINGW_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()
if(QX_QT_MINGW_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QX_QT_MINGW_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${QX_QT_MINGW_PREFIX})
endif()
# try_compile projects read this file again and need the same answers.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QX_MINGW_SHARED_RUNTIME QX_QT_MINGW_PREFIX)
