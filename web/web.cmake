# The WebAssembly build (emscripten): the engine and the intro with the web
# backend of the platform layer, the site around them, and the tests that run
# under node and in headless Chromium. Included by the top-level CMakeLists
# when the toolchain is emscripten's; nothing here runs in the native build.

set(HERON_NATIVE_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH
  "The native build whose heron-assets writes the demo and whose heron-capture gives the reference frames")
set(HERON_WEB_SITE "${HERON_NATIVE_BUILD}/web" CACHE PATH "Where the site is assembled")
set(HERON_CHROMIUM "" CACHE FILEPATH "The Chromium the browser tests run (empty: chromium on PATH)")

# WebAssembly SIMD128 for the blit's and the raster's vector forms (and the
# compiler's own vectorising); bulk memory, so that large copies are one
# memory.copy rather than a call out to JavaScript; C++ exceptions are
# caught, as natively.
add_compile_options(-msimd128 -mbulk-memory -fexceptions)
add_link_options(-mbulk-memory -fexceptions)

add_library(heron_platform STATIC)
target_include_directories(heron_platform PUBLIC src)
file(GLOB ptc_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/ptc/*.cpp)
list(FILTER ptc_sources EXCLUDE REGEX "/(sdl_console|x11_connection)\\.cpp$")
file(GLOB web_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/web/*.cpp)
target_sources(heron_platform PRIVATE ${ptc_sources} ${web_sources}
  ${CMAKE_SOURCE_DIR}/src/platform/sound/module_file.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/system/backend.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/system/directory.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/system/files.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/system/foreground_window.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/system/message_box_common.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/system/performance_counter.cpp)

heron_add_engine()

# The intro as an ES module exporting createHeron(): each call is a fresh
# instance (the page starts one per play). One file, the WebAssembly inside;
# main runs when the page calls it (ccall, async), after it has filled the
# file system.
target_link_options(intro PRIVATE
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  # Only the frame's end (the present) and the start-up (music, message
  # box) wait for the browser; the drawing below never does, so it is left
  # as it is (Asyncify would otherwise instrument every function that calls
  # through a pointer: the span functions, the raster paths, the driver).
  "-sASYNCIFY_REMOVE=['Heron::Raster::*','void Heron::Raster::*','Heron::Bitmap::*','void Heron::Spans*','Heron::Scene::draw*','Heron::Material::*','Heron::AnimatedMesh::*','Heron::Curve::*','Heron::Matrix*','Heron::Vector*']"
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createHeron
  -sENVIRONMENT=web -sSINGLE_FILE=1
  -sINVOKE_RUN=0
  -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1
  -sEXPORTED_FUNCTIONS=_main,_heron_web_capture
  -sEXPORTED_RUNTIME_METHODS=FS,ccall)

# The toolchain's emulator line carries node flags that today's node refuses.
find_program(HERON_NODE node REQUIRED)

set(site_inputs
  ${CMAKE_SOURCE_DIR}/web/index.html
  ${CMAKE_SOURCE_DIR}/web/heron.js
  ${CMAKE_SOURCE_DIR}/web/demo_generator.js
  ${CMAKE_SOURCE_DIR}/web/demo_generator_worker.js
  ${CMAKE_SOURCE_DIR}/web/heron.css
  ${CMAKE_SOURCE_DIR}/web/loader.js
  ${CMAKE_SOURCE_DIR}/web/player.js
  ${CMAKE_SOURCE_DIR}/web/view.js
  ${CMAKE_SOURCE_DIR}/web/crc32.js
  ${CMAKE_SOURCE_DIR}/web/manifest.mjs
  ${CMAKE_SOURCE_DIR}/web/licenses/libopenmpt.txt
  ${CMAKE_SOURCE_DIR}/web/site.cmake)
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND}
    -DSITE=${HERON_WEB_SITE}
    -DSOURCE=${CMAKE_SOURCE_DIR}
    -DINTRO=$<TARGET_FILE:intro>
    -DGENERATOR=$<TARGET_FILE:web_heron_assets>
    -DASSETS=${HERON_NATIVE_BUILD}/tools/assets/heron-assets
    -DNODE=${HERON_NODE}
    -P ${CMAKE_SOURCE_DIR}/web/site.cmake
  DEPENDS intro web_heron_assets ${site_inputs}
  COMMENT "Assembling the site in ${HERON_WEB_SITE}"
  VERBATIM)

enable_testing()

# GoogleTest from Debian's source package, built for WebAssembly; the pixel
# core's blit suites run under node.
set(gtest_root /usr/src/googletest/googletest)
add_library(web_gtest STATIC ${gtest_root}/src/gtest-all.cc ${gtest_root}/src/gtest_main.cc)
target_include_directories(web_gtest PUBLIC ${gtest_root}/include PRIVATE ${gtest_root})
target_compile_definitions(web_gtest PUBLIC GTEST_HAS_PTHREAD=0)
target_compile_options(web_gtest PRIVATE -w)

# The demo generator the page runs, and its tests.
include(${CMAKE_CURRENT_LIST_DIR}/generator.cmake)

file(GLOB blit_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/pixels/blit*_test.cpp)
add_executable(web_blit_tests ${blit_test_sources})
target_link_libraries(web_blit_tests PRIVATE heron web_gtest)
target_link_options(web_blit_tests PRIVATE -sENVIRONMENT=node -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1)
# The switch test starts itself again with another environment (fork and
# exec), which node cannot do.
add_test(NAME web_blit_tests
  COMMAND ${HERON_NODE} $<TARGET_FILE:web_blit_tests>
    --gtest_filter=-FormSwitch.EnvironmentVariablesChooseTheStartingForms)
set_tests_properties(web_blit_tests PROPERTIES LABELS web TIMEOUT 300)

# The raster's forms against the plain one (the SIMD128 form's kernels and
# the portable short cuts), and the matrix products against their element
# by element sums, bit for bit, under node.
add_executable(web_raster_form_tests ${CMAKE_SOURCE_DIR}/tests/raster/fill_forms_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/raster/element_products_test.cpp)
target_include_directories(web_raster_form_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
target_link_libraries(web_raster_form_tests PRIVATE heron web_gtest)
target_link_options(web_raster_form_tests PRIVATE -sENVIRONMENT=node -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1)
add_test(NAME web_raster_form_tests COMMAND ${HERON_NODE} $<TARGET_FILE:web_raster_form_tests>)
set_tests_properties(web_raster_form_tests PROPERTIES LABELS web TIMEOUT 600)

# The C library functions that decide pixels give the native build's bits.
add_executable(web_libm_agreement_tests ${CMAKE_SOURCE_DIR}/tests/web/libm_agreement_test.cpp)
target_link_libraries(web_libm_agreement_tests PRIVATE heron web_gtest)
target_link_options(web_libm_agreement_tests PRIVATE -sENVIRONMENT=node -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1)
add_test(NAME web_libm_agreement_tests COMMAND ${HERON_NODE} $<TARGET_FILE:web_libm_agreement_tests>)
set_tests_properties(web_libm_agreement_tests PROPERTIES LABELS web TIMEOUT 300)

# The browser tests: the site in headless Chromium against the native build.
foreach(test capture play load controls sync)
  add_test(NAME web_${test}
    COMMAND ${HERON_NODE} ${CMAKE_SOURCE_DIR}/web/test/${test}_test.mjs
      --site ${HERON_WEB_SITE} --native ${HERON_NATIVE_BUILD} --chromium "${HERON_CHROMIUM}")
  set_tests_properties(web_${test} PROPERTIES LABELS web TIMEOUT 600 RESOURCE_LOCK browser)
endforeach()
