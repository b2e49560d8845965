# Builds each probe twice: with the module linked (must build) and without it (must fail, on
# the include of the module's header). Run by CTest with -DBUILD_DIR and -DPROBES=i|header,...
string(REPLACE "," ";" probes "${PROBES}")
foreach(probe ${probes})
  string(REPLACE "|" ";" parts "${probe}")
  list(GET parts 0 index)
  list(GET parts 1 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target module_probe_${index}_linked
    RESULT_VARIABLE linked OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT linked EQUAL 0)
    message(FATAL_ERROR "the probe of ${header} does not build with its module linked:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target module_probe_${index}_unlinked
    RESULT_VARIABLE unlinked OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(unlinked EQUAL 0)
    message(FATAL_ERROR "${header} is visible to a target that does not link its module")
  endif()
  string(FIND "${out}" "${header}: No such file or directory" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the probe without the module of ${header} failed for another reason:\n${out}")
  endif()
  message(STATUS "${header}: visible with its module, hidden without it")
endforeach()
