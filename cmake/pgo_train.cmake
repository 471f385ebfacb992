# Runs the instrumented engine TRAINER on the training SCRIPT in a fresh
# folder, with the counts of earlier runs removed from PROFILE first, and
# touches STAMP once the run has completed.
#
#   cmake -DTRAINER=... -DSCRIPT=... -DPROFILE=... -DSTAMP=... -P pgo_train.cmake
cmake_minimum_required(VERSION 3.20)

set(run ${PROFILE}-run)
file(REMOVE_RECURSE ${PROFILE} ${run})
file(MAKE_DIRECTORY ${PROFILE} ${run})
# The script goes beside the run, so its name on the command line has no spaces or quotes.
configure_file(${SCRIPT} ${run}/training.txt COPYONLY)

execute_process(COMMAND ${TRAINER} --batch --command "script training.txt"
  WORKING_DIRECTORY ${run}
  OUTPUT_FILE ${run}/output.txt
  ERROR_FILE ${run}/errors.txt
  RESULT_VARIABLE rc)
file(READ ${run}/output.txt output)
# Batch mode ends with -1 once its commands are done.
if(NOT (rc EQUAL 0 OR rc EQUAL 255) OR NOT output MATCHES "TEST SCRIPT execution complete")
  message(FATAL_ERROR "The training run of ${TRAINER} failed (${rc}); see ${run}/output.txt")
endif()
file(GLOB_RECURSE counts ${PROFILE}/*.gcda)
if(NOT counts)
  message(FATAL_ERROR "The training run of ${TRAINER} left no counts in ${PROFILE}")
endif()
file(TOUCH ${STAMP})
