# Cross-compiling for 64-bit Windows with mingw-w64's GCC, posix thread
# model (the win32 model of GCC 12 has no std::thread). The libraries it
# links come from scripts/build-deps windows, whose folder is given as
# HERON_DEPS (make windows passes it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HERON_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${HERON_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HERON_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${HERON_MINGW_HOST}-windres)
set(CMAKE_AR ${HERON_MINGW_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${HERON_MINGW_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

set(HERON_DEPS "" CACHE PATH "The libraries built by scripts/build-deps windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HERON_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${HERON_MINGW_HOST} ${HERON_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the cross libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "${HERON_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Programs built here run under wine.
find_program(HERON_WINE NAMES wine wine64)
if(HERON_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HERON_WINE})
endif()
