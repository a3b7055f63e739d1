# Assembles the site: the page, the intro module, the music player with both
# licence texts, and the demo written by the native heron-assets with the
# list of its files (name, size, CRC-32), and heron.json, which lists the
# other large files the page loads with progress. Run as cmake -P with SITE,
# SOURCE, INTRO, ASSETS and NODE set.
foreach(variable SITE SOURCE INTRO ASSETS NODE)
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
file(COPY "${SOURCE}/web/index.html" "${SOURCE}/web/heron.js" "${SOURCE}/web/heron.css"
  "${SOURCE}/web/loader.js" "${SOURCE}/web/player.js" "${SOURCE}/web/view.js" "${SOURCE}/web/crc32.js" "${INTRO}"
  DESTINATION "${SITE}")
file(COPY "${player}/chiptune3.worklet.js" "${player}/libopenmpt.worklet.js"
  DESTINATION "${SITE}/chiptune3")
file(COPY_FILE "${player}/LICENSE" "${SITE}/licenses/chiptune3.txt")
file(COPY_FILE "${SOURCE}/web/licenses/libopenmpt.txt" "${SITE}/licenses/libopenmpt.txt")

execute_process(COMMAND "${ASSETS}" "${SITE}/demo" RESULT_VARIABLE failed OUTPUT_QUIET
  ERROR_VARIABLE report)
if(failed)
  message(FATAL_ERROR "heron-assets could not write the demo into ${SITE}/demo:\n${report}")
endif()
execute_process(COMMAND "${NODE}" "${SOURCE}/web/manifest.mjs" "${SITE}" RESULT_VARIABLE failed
  ERROR_VARIABLE report)
if(failed)
  message(FATAL_ERROR "web/manifest.mjs could not list the site's files:\n${report}")
endif()
