# The programs and libraries that this tree's CMake defines, written to
# OUTPUT as paths relative to the build folder, one a line (bin/nbxrun,
# lib/libnbclassify.so, lib/zelmsg/root.res): the documentation check
# (tools/doccheck/) reads it. Included at the end of the top-level
# CMakeLists.txt, when every target exists. Benchmarks and fuzz targets that
# this configuration leaves out are listed too, named as bench/CMakeLists.txt
# and fuzz/CMakeLists.txt name them (each file's name without .cc), so that
# every build checks the same documents.

function(zel_targets_below directory result)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    zel_targets_below(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

function(zel_write_build_outputs output)
  zel_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(lines "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      string(APPEND lines "$<PATH:RELATIVE_PATH,$<TARGET_FILE:${target}>,${CMAKE_BINARY_DIR}>\n")
    endif()
    # A versioned library is also found by the names of its links.
    if(type STREQUAL "SHARED_LIBRARY")
      string(APPEND lines "$<PATH:RELATIVE_PATH,$<TARGET_LINKER_FILE:${target}>,${CMAKE_BINARY_DIR}>\n"
                          "$<PATH:RELATIVE_PATH,$<TARGET_SONAME_FILE:${target}>,${CMAKE_BINARY_DIR}>\n")
    endif()
  endforeach()
  foreach(kind bench fuzz)
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${kind}/*_${kind}.cc)
    foreach(source ${sources})
      get_filename_component(name ${source} NAME_WE)
      if(NOT TARGET ${name})
        string(APPEND lines "bin/${name}\n")
      endif()
    endforeach()
  endforeach()
  get_property(files GLOBAL PROPERTY ZEL_BUILD_FILES)
  foreach(file ${files})
    file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${file})
    string(APPEND lines "${relative}\n")
  endforeach()
  file(GENERATE OUTPUT ${output} CONTENT "${lines}")
endfunction()
