# The demo generator for the page: heron-assets' kit and content compiled to
# WebAssembly without libopenmpt (the site carries the one file that needs
# the player, the picture-run curve, as the native build wrote it). Its
# output must equal the native files byte for byte; web_generator checks it
# against tests/demo/checksums.inc under node. Included by web/web.cmake.

set(assets_dir ${CMAKE_SOURCE_DIR}/tools/assets)
file(GLOB generator_kit_sources CONFIGURE_DEPENDS ${assets_dir}/kit/*.cpp)
list(FILTER generator_kit_sources EXCLUDE REGEX "/module_player\\.cpp$")
file(GLOB generator_content_sources CONFIGURE_DEPENDS ${assets_dir}/content/*.cpp)

# Small (about 165 KB) and still quick (a third of a second under node): the
# toolkit's pixel loops optimised for speed, the rest for size, and no C++
# exception catching (a failure is thrown out to JavaScript, which reports
# it): the web build's -fexceptions would cost half again in size and time.
add_library(web_assets_kit STATIC ${generator_kit_sources})
target_compile_options(web_assets_kit PRIVATE -O2 -fignore-exceptions)
target_include_directories(web_assets_kit PUBLIC ${assets_dir})
add_library(web_assets_content STATIC ${generator_content_sources})
target_compile_options(web_assets_content PRIVATE -Os -fignore-exceptions)
target_include_directories(web_assets_content PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(web_assets_content PUBLIC web_assets_kit)

# heron-assets.js (an ES module exporting createHeronAssets) beside
# heron-assets.wasm, for a page's Web Worker and for node alike; the page
# may hand it the .wasm bytes it fetched itself (wasmBinary).
add_executable(web_heron_assets ${assets_dir}/web_main.cpp)
target_link_libraries(web_heron_assets PRIVATE web_assets_content)
target_compile_options(web_heron_assets PRIVATE -Os -fignore-exceptions)
set_target_properties(web_heron_assets PROPERTIES OUTPUT_NAME heron-assets SUFFIX .js)
target_link_options(web_heron_assets PRIVATE
  -Os -sDISABLE_EXCEPTION_CATCHING=1
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createHeronAssets
  -sENVIRONMENT=web,worker,node
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -sFILESYSTEM=0
  -sEXPORTED_FUNCTIONS=_heron_assets_build,_heron_assets_name,_heron_assets_data,_heron_assets_size,_heron_assets_release,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString)

# The generator's elementary functions give the native build's stored bits.
add_executable(web_exact_math_tests ${CMAKE_SOURCE_DIR}/tests/demo/exact_math_test.cpp)
target_link_libraries(web_exact_math_tests PRIVATE web_assets_kit web_gtest)
target_link_options(web_exact_math_tests PRIVATE -sENVIRONMENT=node -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1)
add_test(NAME web_exact_math_tests COMMAND ${HERON_NODE} $<TARGET_FILE:web_exact_math_tests>)
set_tests_properties(web_exact_math_tests PROPERTIES LABELS web TIMEOUT 300)

# The WebAssembly generator, run under node through the page's own module,
# writes every file with the checksum the native generator's test records.
add_test(NAME web_generator
  COMMAND ${HERON_NODE} ${CMAKE_SOURCE_DIR}/web/test/generator_test.mjs
    --generator $<TARGET_FILE:web_heron_assets>
    --checksums ${CMAKE_SOURCE_DIR}/tests/demo/checksums.inc
    --native ${HERON_NATIVE_BUILD})
set_tests_properties(web_generator PROPERTIES LABELS web TIMEOUT 300)

# The same through the page's generateDemo, in a Web Worker in headless
# Chromium, on the assembled site.
add_test(NAME web_generator_worker
  COMMAND ${HERON_NODE} ${CMAKE_SOURCE_DIR}/web/test/generator_worker_test.mjs
    --site ${HERON_WEB_SITE} --checksums ${CMAKE_SOURCE_DIR}/tests/demo/checksums.inc --chromium "${HERON_CHROMIUM}")
set_tests_properties(web_generator_worker PROPERTIES LABELS web TIMEOUT 300 RESOURCE_LOCK browser)
