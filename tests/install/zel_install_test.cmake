# The installed tree loads and runs on its own, away from the build.
#
# Installs the build into a scratch prefix, checks the layout, copies the tree
# to another folder and removes the first, then runs the copy's nbxrun on the
# Iris example and its clusterconv on an old demographic result file. The
# dynamic loader's log (LD_DEBUG=libs) must show every library of ours loaded
# from the copy and never a path of the build; the outputs must be those of
# the build's own programs. Every installed program and library must have a
# RUNPATH relative to its own folder.
#
#   cmake -DBUILD_DIR=<build> -DEXAMPLES=<examples/iris>
#         -DOLD_RESULT=<demographic result file> -DNBXRUN=<build's nbxrun>
#         -DCLUSTERCONV=<build's clusterconv> -P zel_install_test.cmake

foreach(variable BUILD_DIR EXAMPLES OLD_RESULT NBXRUN CLUSTERCONV)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

# A scratch folder outside the build, in the temporary directory.
set(temp "$ENV{TMPDIR}")
if(NOT temp)
  set(temp /tmp)
endif()
string(RANDOM LENGTH 10 tag)
set(SCRATCH ${temp}/zel-install-test-${tag})

set(installed ${SCRATCH}/installed)
set(moved ${SCRATCH}/moved)
set(work ${SCRATCH}/work)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${work})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${installed}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${error}")
endif()

# The layout: the programs, the deliverables, the libraries they need (by
# their versioned names) and the message bundle, nothing else.
set(expected
  bin/clusterconv bin/nbxrun
  lib/libnbclassify.so lib/libnbpredict.so lib/libnbsegment.so
  lib/liboraappdata.so lib/liboraclassify.so lib/liborapredict.so lib/liborasegment.so
  lib/libnbxrds.so.1 lib/libociext.so.1 lib/libtvkcore.so.1 lib/libzelkernel.so.1 lib/libzelstats.so.1
  lib/zelmsg/root.res)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${installed} ${installed}/*)
list(SORT expected)
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "installed:\n  ${found}\nexpected:\n  ${expected}")
endif()

# Every ELF file's RUNPATH names only its own folder or ../lib from it.
find_program(READELF readelf)
if(READELF)
  foreach(file ${found})
    if(file MATCHES "\\.res$")
      continue()
    endif()
    execute_process(COMMAND ${READELF} -d ${installed}/${file} OUTPUT_VARIABLE dynamic)
    string(REGEX MATCH "\\((RUNPATH|RPATH)\\)[^\n]*\\[([^]]*)\\]" entry "${dynamic}")
    set(tag "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    if(file MATCHES "^bin/")
      set(want "$ORIGIN/../lib")
    else()
      set(want "$ORIGIN")
    endif()
    if(NOT tag STREQUAL "RUNPATH" OR NOT path STREQUAL want)
      message(FATAL_ERROR "${file}: ${tag} [${path}], expected RUNPATH [${want}]")
    endif()
  endforeach()
else()
  message(STATUS "readelf not found: RUNPATHs not checked")
endif()

# The tree works wherever it is copied to; the first place is gone.
file(COPY ${installed}/ DESTINATION ${moved})
file(REMOVE_RECURSE ${installed})

# Runs the copy's `program` with the arguments in the work folder, the
# loader's log in ld.<name>.<pid>, and the build's program likewise without
# the log; both must give the same status, output and messages. The work
# folder is their temporary directory too, where nbxrun reads the error log
# that the libraries write: other programs running at the same time write
# theirs elsewhere. An argument
# <output> stands for an output file, installed.out and build.out.
function(compare name program)
  string(REPLACE "<output>" "${work}/installed.out" installed_arguments "${ARGN}")
  string(REPLACE "<output>" "${work}/build.out" build_arguments "${ARGN}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=LD_PRELOAD TMPDIR=${work}
            LD_DEBUG=libs LD_DEBUG_OUTPUT=${work}/ld.${name} ${moved}/bin/${program} ${installed_arguments}
    WORKING_DIRECTORY ${work}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${work} ${${program}} ${build_arguments}
                  WORKING_DIRECTORY ${work}
                  RESULT_VARIABLE build_result OUTPUT_VARIABLE build_out ERROR_VARIABLE build_err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} from the installed tree: ${result}\n${out}\n${err}")
  endif()
  foreach(what result out err)
    if(NOT "${${what}}" STREQUAL "${build_${what}}")
      message(FATAL_ERROR "${name}: ${what} differs from the build's:\n--- installed\n${${what}}\n--- build\n${build_${what}}")
    endif()
  endforeach()
  set(${name}_out "${out}" PARENT_SCOPE)
endfunction()

set(nbxrun ${NBXRUN})
set(clusterconv ${CLUSTERCONV})
compare(classify nbxrun ${EXAMPLES}/iris_tree.pmml ${EXAMPLES}/iris.csv)
if(NOT classify_out MATCHES "\n150 [^\n]*class=Iris-virginica")
  message(FATAL_ERROR "nbxrun's output is not the Iris example's:\n${classify_out}")
endif()
compare(cluster nbxrun --family cluster ${EXAMPLES}/iris_kohonen.pmml ${EXAMPLES}/iris.csv)
compare(convert clusterconv ${OLD_RESULT} <output>)
file(READ ${work}/installed.out installed_pmml)
file(READ ${work}/build.out build_pmml)
if(NOT installed_pmml STREQUAL build_pmml)
  message(FATAL_ERROR "clusterconv's model differs from the build's")
endif()

# The loader's log: our libraries initialised from the copy only, nothing
# looked up in the build.
file(GLOB logs ${work}/ld.*)
get_filename_component(moved_lib ${moved}/lib REALPATH)
set(initialised "")
foreach(log ${logs})
  file(STRINGS ${log} lines REGEX "calling init: ")
  foreach(line ${lines})
    string(REGEX REPLACE ".*calling init: " "" path "${line}")
    get_filename_component(name ${path} NAME)
    get_filename_component(folder ${path} DIRECTORY)
    get_filename_component(folder ${folder} REALPATH)
    if(name MATCHES "^lib(zelkernel|zelstats|tvkcore|nbxrds|ociext|nb[a-z]+|ora[a-z]+)\\.so")
      if(NOT folder STREQUAL moved_lib)
        message(FATAL_ERROR "${name} was loaded from ${path}, not from the installed tree")
      endif()
      list(APPEND initialised ${name})
    endif()
  endforeach()
  file(READ ${log} text)
  string(FIND "${text}" "${BUILD_DIR}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the loader looked into the build (${log}):\n${text}")
  endif()
endforeach()
list(REMOVE_DUPLICATES initialised)
list(SORT initialised)
set(loaded libnbclassify.so libnbsegment.so libnbxrds.so.1 libtvkcore.so.1 libzelkernel.so.1
  libzelstats.so.1)
list(SORT loaded)
if(NOT initialised STREQUAL loaded)
  message(FATAL_ERROR "libraries of ours loaded: ${initialised}; expected ${loaded}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
