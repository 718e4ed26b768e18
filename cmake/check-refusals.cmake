# Configures the tree with choices it must refuse, one configuration each,
# and fails unless every one stops with its reason. Run as
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P check-refusals.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT WORK_DIR)
  message(FATAL_ERROR "SOURCE_DIR and WORK_DIR are needed")
endif()
file(REMOVE_RECURSE ${WORK_DIR})

if(WIN32)
  set(native win32)
  set(foreign posix)
else()
  set(native posix)
  set(foreign win32)
endif()

# A tree with a subsystem missing: the top-level list alone, no src/.
set(incomplete ${WORK_DIR}/incomplete-tree)
file(MAKE_DIRECTORY ${incomplete})
file(COPY ${SOURCE_DIR}/CMakeLists.txt DESTINATION ${incomplete})

# name | source | options (comma-separated) | what the refusal must say
set(cases
    "foreign system|${SOURCE_DIR}|-DSL_SYSTEM=${foreign}|whose system layer is '${native}'"
    "unknown window|${SOURCE_DIR}|-DSL_WINDOW=qt|SL_WINDOW is 'qt', not one of"
    "missing subsystem|${incomplete}||src/text/CMakeLists.txt is missing")
if(native STREQUAL "posix")
  list(APPEND cases
       "WinInet on POSIX|${SOURCE_DIR}|-DSL_TRANSPORT=wininet|SL_TRANSPORT 'wininet' needs the win32"
       "COM on POSIX|${SOURCE_DIR}|-DSL_AUTOMATION=com|SL_AUTOMATION 'com' needs the win32"
       "Win32 window on POSIX|${SOURCE_DIR}|-DSL_WINDOW=win32|SL_WINDOW 'win32' needs the win32")
else()
  list(APPEND cases "GTK on Windows|${SOURCE_DIR}|-DSL_WINDOW=gtk|SL_WINDOW 'gtk' needs the posix")
endif()

set(failures "")
set(index 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 source)
  list(GET fields 2 options)
  list(GET fields 3 expected)
  string(REPLACE "," ";" options "${options}")
  math(EXPR index "${index} + 1")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${WORK_DIR}/case-${index} ${options}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\n" " " said "${err}")
  string(REGEX REPLACE "  +" " " said "${said}")
  string(FIND "${said}" "${expected}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    string(APPEND failures "\n${name}: status ${result}, expected \"${expected}\" in:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "choices that should be refused:${failures}")
endif()
message(STATUS "every impossible choice refused with its reason")
