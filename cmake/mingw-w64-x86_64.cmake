# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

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
