# vellumor_loaded_at_run_time(VARIABLE LIBRARY_FILE [OPTIONAL]): a library that the program opens
# with dlopen on first use instead of linking it. Sets the cache variable VARIABLE to the shared
# object's name (its SONAME, read with objdump) and hands it to vellumor_core's sources as the
# definition VARIABLE="name".
#
# The Debian package's dependencies are read from the programs' links, where such a library does
# not show; the shared object is therefore also listed in the global property
# VELLUMOR_LOADED_AT_RUN_TIME, or, with OPTIONAL (a library only a choice of the user's needs, such
# as OCR), in VELLUMOR_LOADED_AT_RUN_TIME_OPTIONAL, for the package to depend on or recommend.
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

  cmake_parse_arguments(PARSE_ARGV 2 library "OPTIONAL" "" "")
  set(list VELLUMOR_LOADED_AT_RUN_TIME)
  if(library_OPTIONAL)
    set(list VELLUMOR_LOADED_AT_RUN_TIME_OPTIONAL)
  endif()
  get_filename_component(directory ${library_file} DIRECTORY)
  set_property(GLOBAL APPEND PROPERTY ${list} ${directory}/${${variable}})
endfunction()
