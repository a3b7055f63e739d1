# Assembles the site: the page, the intro module, the music player with both
# licence texts, the demo generator (heron-assets.js and .wasm, which make
# the demo in the page) with the one demo file it needs, the picture-run curve
# written by the native heron-assets, and heron.json, which lists the large
# files the page loads with progress (path, size, CRC-32). Run as cmake -P
# with SITE, SOURCE, INTRO, GENERATOR, ASSETS and NODE set.
foreach(variable SITE SOURCE INTRO GENERATOR ASSETS NODE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "site.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT EXISTS "${ASSETS}")
  message(FATAL_ERROR "The native heron-assets is missing (${ASSETS}): build the native tree first (make build)")
endif()
set(player "${SOURCE}/web/node_modules/chiptune3")
if(NOT EXISTS "${player}/chiptune3.js")
  message(FATAL_ERROR "chiptune3 is not installed in web/node_modules: run scripts/setup")
endif()

file(REMOVE_RECURSE "${SITE}")
file(MAKE_DIRECTORY "${SITE}/chiptune3" "${SITE}/demo" "${SITE}/licenses")
get_filename_component(generator_dir "${GENERATOR}" DIRECTORY)
get_filename_component(generator_name "${GENERATOR}" NAME_WE)
file(COPY "${SOURCE}/web/index.html" "${SOURCE}/web/heron.js" "${SOURCE}/web/heron.css" "${INTRO}"
  "${SOURCE}/web/loader.js" "${SOURCE}/web/player.js" "${SOURCE}/web/view.js" "${SOURCE}/web/crc32.js"
  "${SOURCE}/web/demo_generator.js" "${SOURCE}/web/demo_generator_worker.js"
  "${GENERATOR}" "${generator_dir}/${generator_name}.wasm"
  DESTINATION "${SITE}")
file(COPY "${player}/chiptune3.worklet.js" "${player}/libopenmpt.worklet.js"
  DESTINATION "${SITE}/chiptune3")
file(COPY_FILE "${player}/LICENSE" "${SITE}/licenses/chiptune3.txt")
file(COPY_FILE "${SOURCE}/web/licenses/libopenmpt.txt" "${SITE}/licenses/libopenmpt.txt")

# The curve is the one file the generator cannot make without libopenmpt.
set(native_demo "${SITE}.native-demo")
file(REMOVE_RECURSE "${native_demo}")
execute_process(COMMAND "${ASSETS}" "${native_demo}" RESULT_VARIABLE failed OUTPUT_QUIET
  ERROR_VARIABLE report)
if(failed)
  file(REMOVE_RECURSE "${native_demo}")
  message(FATAL_ERROR "heron-assets could not write the demo into ${native_demo}:\n${report}")
endif()
file(COPY "${native_demo}/efectos.tcv" DESTINATION "${SITE}/demo")
file(REMOVE_RECURSE "${native_demo}")

execute_process(COMMAND "${NODE}" "${SOURCE}/web/manifest.mjs" "${SITE}" RESULT_VARIABLE failed
  ERROR_VARIABLE report)
if(failed)
  message(FATAL_ERROR "web/manifest.mjs could not list the site's files:\n${report}")
endif()
