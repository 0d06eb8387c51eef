# Read by CPack as it makes the package (CPACK_PROJECT_CONFIG_FILE). dpkg-shlibdeps reads the
# dependencies from the programs' links, where the libraries opened with dlopen do not show; each
# of those is looked up here instead: the installed Debian package that holds the shared object
# the build found, with the version its shlibs entry asks for, as dpkg-shlibdeps would.

# The dependency on the package holding the shared object at path: "libzip4 (>= 1.7.3)".
function(vellumor_dependency_of_library path result)
  execute_process(COMMAND dpkg-query --search ${path}
    OUTPUT_VARIABLE owners RESULT_VARIABLE status ERROR_QUIET)
  # "libzip4:amd64: /usr/lib/x86_64-linux-gnu/libzip.so.4", after any diversion lines.
  if(NOT status EQUAL 0 OR NOT owners MATCHES "(^|\n)([a-z0-9][a-z0-9+.-]*)(:[a-z0-9-]+)?: ")
    message(FATAL_ERROR "No installed Debian package holds ${path}, which the programs load at run time")
  endif()
  set(package ${CMAKE_MATCH_2})
  set(dependency ${package})

  execute_process(COMMAND dpkg-query --control-show ${package}${CMAKE_MATCH_3} shlibs
    OUTPUT_VARIABLE shlibs RESULT_VARIABLE status ERROR_QUIET)
  # The shlibs line of libzip.so.4 starts "libzip 4 ", of libfoo-1.2.so "libfoo 1.2 ".
  get_filename_component(soname ${path} NAME)
  set(key)
  if(soname MATCHES "^(.+)\\.so\\.(.+)$")
    set(key "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ")
  elseif(soname MATCHES "^(.+)-([0-9][^-]*)\\.so$")
    set(key "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ")
  endif()
  if(status EQUAL 0 AND key)
    string(LENGTH "${key}" key_length)
    string(REPLACE "\n" ";" lines "${shlibs}")
    foreach(line IN LISTS lines)
      string(FIND "${line}" "${key}" at)
      if(at EQUAL 0)
        string(SUBSTRING "${line}" ${key_length} -1 dependency)
        break()
      endif()
    endforeach()
  endif()
  set(${result} ${dependency} PARENT_SCOPE)
endfunction()

function(vellumor_dependencies_of_libraries paths result)
  set(dependencies)
  foreach(path IN LISTS paths)
    vellumor_dependency_of_library(${path} dependency)
    list(APPEND dependencies ${dependency})
  endforeach()
  list(REMOVE_DUPLICATES dependencies)
  set(${result} ${dependencies} PARENT_SCOPE)
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
  vellumor_dependencies_of_libraries("${CPACK_VELLUMOR_LOADED_LIBRARIES}" depends)
  vellumor_dependencies_of_libraries("${CPACK_VELLUMOR_OPTIONAL_LOADED_LIBRARIES}" recommends)
  list(APPEND recommends ${CPACK_VELLUMOR_RECOMMENDS})
  list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  list(JOIN recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
endif()
