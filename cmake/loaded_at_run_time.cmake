# vellumor_loaded_at_run_time(VARIABLE LIBRARY_FILE): a library that the program opens with
# dlopen on first use instead of linking it. Sets the cache variable VARIABLE to the shared
# object's name (its SONAME, read with objdump) and hands it to vellumor_core's sources as the
# definition VARIABLE="name".
function(vellumor_loaded_at_run_time variable library_file)
  if(NOT DEFINED CACHE{${variable}})
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library_file} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    if(NOT headers MATCHES "SONAME +([^ \n]+)")
      message(FATAL_ERROR "cannot read the SONAME of ${library_file}")
    endif()
    set(${variable} "${CMAKE_MATCH_1}" CACHE STRING "a shared object loaded at run time")
  endif()
  target_compile_definitions(vellumor_core PRIVATE ${variable}="${${variable}}")
  target_link_libraries(vellumor_core PUBLIC ${CMAKE_DL_LIBS})
endfunction()
