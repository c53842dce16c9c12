# Cross build of the Windows client and its libraries with Debian's mingw-w64 posix-thread
# compilers (Qt 6 needs std::mutex and std::thread, which the win32 flavour lacks).
#
# TALVORIX_WINDOWS_PREFIX (a cache variable or the environment variable of that name) is the
# folder scripts/windows-toolchain.sh installs the cross-built Qt and libraries into; packages
# are looked up there and in the MinGW system folder only, never among the Linux ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVORIX_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TALVORIX_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TALVORIX_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TALVORIX_MINGW_TRIPLE}-windres REQUIRED)

if(NOT TALVORIX_WINDOWS_PREFIX AND DEFINED ENV{TALVORIX_WINDOWS_PREFIX})
  set(TALVORIX_WINDOWS_PREFIX "$ENV{TALVORIX_WINDOWS_PREFIX}")
endif()
# try_compile projects see the toolchain file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVORIX_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${TALVORIX_MINGW_TRIPLE})
if(TALVORIX_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${TALVORIX_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
