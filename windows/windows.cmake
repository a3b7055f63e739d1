# The Windows build (mingw-w64, x86_64; see make windows): the engine with the
# Windows forms of the platform layer, the intro as one static GUI program
# with its icon, manifest and version resource, heron-capture, and the tests
# of label `windows`, which run the cross-built programs under wine.
# Included by the top-level CMakeLists when the toolchain targets Windows.

if(NOT HERON_DEPS OR NOT EXISTS "${HERON_DEPS}/.complete")
  message(FATAL_ERROR "HERON_DEPS must name the folder scripts/build-deps windows printed")
endif()
set(HERON_NATIVE_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH
  "The native build whose heron-assets writes the demo and whose heron-capture gives the reference frames")

file(STRINGS "${CMAKE_SOURCE_DIR}/VERSION" HERON_VERSION LIMIT_COUNT 1)
if(NOT HERON_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION must hold MAJOR.MINOR.PATCH, not '${HERON_VERSION}'")
endif()
set(HERON_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")

# GCC keeps the Win64 stack 16-byte aligned and does not realign it for
# 32-byte spills of the AVX2 forms: every aligned vector move is assembled
# as an unaligned one (the same speed on aligned data), so a spill cannot
# fault. The libraries are built with the same option (scripts/build-deps).
add_compile_options(-Wa,-muse-unaligned-vector-move)
# SDL's entry macro stays out: main is ours.
add_compile_definitions(SDL_MAIN_HANDLED)
# The same bytes from any folder: no build paths in the programs.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
# One program with no DLL of ours (libstdc++, libgcc and winpthreads are
# linked in), no link time stamp; every file the C library opens is binary.
add_link_options(-static -s -Wl,--no-insert-timestamp
  /usr/${HERON_MINGW_HOST}/lib/binmode.o)

add_library(heron_windows_libraries INTERFACE)
target_include_directories(heron_windows_libraries INTERFACE ${HERON_DEPS}/include/SDL2 ${HERON_DEPS}/include)
target_link_libraries(heron_windows_libraries INTERFACE
  ${HERON_DEPS}/lib/libopenmpt.a ${HERON_DEPS}/lib/libSDL2.a
  user32 gdi32 winmm imm32 ole32 oleaut32 version uuid advapi32 setupapi shell32 dinput8 rpcrt4)

# Named as the native build names them, for the parts both builds share.
add_library(PkgConfig::OPENMPT ALIAS heron_windows_libraries)
add_library(PkgConfig::SDL2 ALIAS heron_windows_libraries)

# The platform layer: the SDL backends, the headless ones, and the Windows
# forms of the system part in place of the POSIX ones.
add_library(heron_platform STATIC)
target_include_directories(heron_platform PUBLIC src)
file(GLOB platform_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/platform/ptc/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/sound/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/system/*.cpp)
list(FILTER platform_sources EXCLUDE REGEX "/system/(message_box|dynamic_library|files)\\.cpp$")
target_sources(heron_platform PRIVATE ${platform_sources})
target_link_libraries(heron_platform PUBLIC heron_windows_libraries)

heron_add_engine()

# The intro: a GUI program (no console window when started from Explorer)
# with its resources, written as build-windows/intro.exe.
configure_file(${CMAKE_SOURCE_DIR}/windows/intro.rc.in ${CMAKE_BINARY_DIR}/intro.rc @ONLY)
target_sources(intro PRIVATE ${CMAKE_BINARY_DIR}/intro.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/intro.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/windows/intro.ico;${CMAKE_SOURCE_DIR}/windows/intro.manifest")
target_link_options(intro PRIVATE -mwindows)
set_target_properties(intro PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# heron-capture: PNG frames and the WAV in one job (videos and worker
# processes are the POSIX build's).
set(ZLIB_USE_STATIC_LIBS ON)
find_package(PNG REQUIRED)
add_subdirectory(tools/capture)

include(${CMAKE_SOURCE_DIR}/windows/tests.cmake)
