# Runs one script headless with fresh preferences and a sound log in its own folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${PROGRAM} --headless --script ${SCRIPT} --prefs ${WORK}/preferences.json
          --sound-log ${WORK}/sounds.tsv --assets ${ASSETS} --assets ${SOURCE_ASSETS}
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} ended with status ${status}")
endif()
