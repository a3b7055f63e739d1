# The tests of label `windows`: the cross-built programs under wine. Every
# test shares one wine prefix in the build folder, made by the first test.
enable_testing()
find_package(GTest REQUIRED CONFIG)
find_program(HERON_WINE_PROGRAM NAMES wine wine64 REQUIRED)
find_program(HERON_WINEBOOT NAMES wineboot REQUIRED)

set(wine_prefix ${CMAKE_BINARY_DIR}/wine)
# No Mono or Gecko (their installers would ask), no debug channels, no
# sound card needed: SDL's silent driver unless a test asks for another.
set(wine_environment
  "WINEPREFIX=${wine_prefix}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=$<SEMICOLON>winealsa.drv,winepulse.drv=d"
  "SDL_AUDIODRIVER=dummy")

add_test(NAME windows_wine_prefix
  COMMAND ${CMAKE_COMMAND} -E env ${wine_environment}
    bash ${CMAKE_SOURCE_DIR}/windows/test/make_prefix.sh ${HERON_WINEBOOT} ${wine_prefix})
set_tests_properties(windows_wine_prefix PROPERTIES LABELS windows TIMEOUT 180 FIXTURES_SETUP wine_prefix)

# The programs with a window run in a prefix of their own, one at a time,
# each with its own Xvfb: a wine server started without a display (by the
# suites) would have no window to give them.
set(wine_display_prefix ${CMAKE_BINARY_DIR}/wine-display)
string(REPLACE "WINEPREFIX=${wine_prefix}" "WINEPREFIX=${wine_display_prefix}" wine_display_environment
  "${wine_environment}")
add_test(NAME windows_wine_display_prefix
  COMMAND ${CMAKE_COMMAND} -E env ${wine_display_environment}
    bash ${CMAKE_SOURCE_DIR}/windows/test/make_prefix.sh ${HERON_WINEBOOT} ${wine_display_prefix})
set_tests_properties(windows_wine_display_prefix PROPERTIES LABELS windows TIMEOUT 180
  FIXTURES_SETUP wine_display_prefix)

# The engine's suites, one wine process per suite and processor form, each
# form forced in turn: the plain forms, the x86 baseline (the raster's SSE2
# form, the blit's SSE4.2 one) and AVX2 (a request above what the processor
# has falls back to its widest form).
set(windows_forms plain baseline avx2)
set(form_environment_plain "HERON_PLAIN_RASTER=1" "HERON_PLAIN_BLIT=1")
set(form_environment_baseline "HERON_RASTER_FORM=sse2" "HERON_BLIT_FORM=sse4.2")
set(form_environment_avx2 "HERON_RASTER_FORM=avx2" "HERON_BLIT_FORM=avx2")

# heron_windows_suite(NAME SOURCES... [SKIP GTEST_FILTER]): SKIP names the
# tests that cannot run on Windows.
function(heron_windows_suite name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SKIP" "")
  set(filter "")
  if(arg_SKIP)
    set(filter "--gtest_filter=-${arg_SKIP}")
  endif()
  add_executable(windows_${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(windows_${name} PRIVATE heron_intro intro_test_demo GTest::gtest GTest::gtest_main)
  target_include_directories(windows_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(windows_${name} PRIVATE HERON_BINARY_DIR="${CMAKE_BINARY_DIR}")
  foreach(form ${windows_forms})
    add_test(NAME windows_${name}_${form}
      COMMAND ${CMAKE_COMMAND} -E env ${wine_environment} ${form_environment_${form}}
        ${HERON_WINE_PROGRAM} $<TARGET_FILE:windows_${name}> --gtest_brief=1 ${filter})
    # The forms of one suite one after the other: they share its scratch
    # folders in the prefix's temporary folder.
    set_tests_properties(windows_${name}_${form} PROPERTIES LABELS windows TIMEOUT 600
      FIXTURES_REQUIRED wine_prefix RESOURCE_LOCK windows_${name})
  endforeach()
endfunction()

# The generated demo of the intro's whole-run tests.
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/assets ${CMAKE_BINARY_DIR}/tools/assets)
add_library(intro_test_demo STATIC ${CMAKE_SOURCE_DIR}/tests/common/test_demo.cpp)
target_include_directories(intro_test_demo PUBLIC ${CMAKE_SOURCE_DIR}/tests/common)
target_link_libraries(intro_test_demo PUBLIC heron_assets_content)
target_compile_definitions(intro_test_demo PRIVATE HERON_BINARY_DIR="${CMAKE_BINARY_DIR}")

set(t ${CMAKE_SOURCE_DIR}/tests)
include(${CMAKE_SOURCE_DIR}/windows/suites.cmake)

# The programs against the native build's.
set(native_capture ${HERON_NATIVE_BUILD}/tools/capture/heron-capture)
set(native_assets ${HERON_NATIVE_BUILD}/tools/assets/heron-assets)
set(native_window_check ${HERON_NATIVE_BUILD}/tests/display/display_window_check)

add_test(NAME windows_capture
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY ${wine_environment}
    bash ${CMAKE_SOURCE_DIR}/windows/test/capture_test.sh ${HERON_WINE_PROGRAM} $<TARGET_FILE:heron-capture>
      ${native_capture} ${native_assets})
set_tests_properties(windows_capture PROPERTIES LABELS windows TIMEOUT 900 FIXTURES_REQUIRED wine_prefix)

add_test(NAME windows_intro
  COMMAND ${CMAKE_COMMAND} -E env ${wine_display_environment}
    bash ${CMAKE_SOURCE_DIR}/windows/test/intro_test.sh ${HERON_WINE_PROGRAM} $<TARGET_FILE:intro>
      ${native_window_check} ${native_capture} ${native_assets})
set_tests_properties(windows_intro PROPERTIES LABELS windows TIMEOUT 300
  FIXTURES_REQUIRED wine_display_prefix RESOURCE_LOCK wine_display)

# The exe itself: Windows' own DLLs only, the GUI subsystem, its resources,
# and no aligned vector move left that a misaligned AVX spill could fault.
add_test(NAME windows_exe
  COMMAND bash ${CMAKE_SOURCE_DIR}/windows/test/exe_test.sh ${HERON_MINGW_HOST}-objdump $<TARGET_FILE:intro>
    ${HERON_VERSION})
set_tests_properties(windows_exe PROPERTIES LABELS windows TIMEOUT 120)

# The downloads of make dist, unpacked and run (label dist, make test-dist).
set(HERON_DIST "${CMAKE_SOURCE_DIR}/dist" CACHE PATH "Where make dist writes the downloads")
find_program(HERON_NODE node)
add_test(NAME dist_windows_zip
  COMMAND ${CMAKE_COMMAND} -E env ${wine_display_environment}
    bash ${CMAKE_SOURCE_DIR}/packaging/test_dist.sh windows ${HERON_DIST} ${HERON_VERSION} ${HERON_WINE_PROGRAM})
add_test(NAME dist_linux_tarball
  COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/test_dist.sh linux ${HERON_DIST} ${HERON_VERSION})
add_test(NAME dist_web_zip
  COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/test_dist.sh web ${HERON_DIST} ${HERON_VERSION} ${HERON_NODE}
    ${HERON_NATIVE_BUILD})
set_tests_properties(dist_windows_zip dist_linux_tarball dist_web_zip PROPERTIES LABELS dist TIMEOUT 400)
set_tests_properties(dist_windows_zip PROPERTIES FIXTURES_REQUIRED wine_display_prefix RESOURCE_LOCK wine_display)
add_test(NAME dist_reproducible
  COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/test_reproducible.sh ${HERON_DIST} ${HERON_NATIVE_BUILD}
    ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/build-linux ${HERON_DEPS})
set_tests_properties(dist_reproducible PROPERTIES LABELS dist TIMEOUT 1000)
