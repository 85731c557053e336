# korvel_layer(NAME [DEPS ...] [TEST_DEPS ...] [TEST_PROPERTIES ...] [SOURCE_DIRS ...]
#              [EXCLUDE_DIRS ...]): a static library of every .cpp in the current folder and the
# SOURCE_DIRS that is not a test, and one test program of every *_test.cpp in them, run through
# CTest with the given test properties added to each test. Sources under the EXCLUDE_DIRS
# (relative to the current folder) belong to neither. A file named *_linux.cpp or *_windows.cpp
# (or *_linux_test.cpp, *_windows_test.cpp) is built only for that platform.
# Test suites whose name ends in "Threads" are the ones the ThreadSanitizer run selects.
function(korvel_layer name)
  cmake_parse_arguments(L "" "" "DEPS;TEST_DEPS;TEST_PROPERTIES;SOURCE_DIRS;EXCLUDE_DIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir ${L_SOURCE_DIRS})
    list(APPEND globs ${dir}/*.cpp)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  foreach(dir ${L_EXCLUDE_DIRS})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()
  list(FILTER sources EXCLUDE REGEX "_${KORVEL_OTHER_PLATFORM}(_test)?\\.cpp$")
  set(lib_sources ${sources})
  list(FILTER lib_sources EXCLUDE REGEX "_test\\.cpp$")
  add_library(${name} STATIC ${lib_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  if(KORVEL_TESTS)
    set(tests ${sources})
    list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name} ${L_TEST_DEPS} GTest::gtest GTest::gtest_main)
      target_compile_definitions(${name}_tests PRIVATE KORVEL_SOURCE_DIR="${KORVEL_TEST_SOURCE_DIR}")
      korvel_add_tests(${name}_tests ${name} ${L_TEST_PROPERTIES})
    endif()
  endif()
endfunction()

# korvel_add_tests(PROGRAM LABEL [PROPERTIES...]): each test of one GoogleTest program as a CTest
# test of its own, so no test sees another's process-wide state. A cross-built program is listed
# through the emulator when CTest runs, not while it is built.
function(korvel_add_tests program label)
  if(CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS ${label} TIMEOUT 300 ${ARGN})
  else()
    gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label} TIMEOUT 300 ${ARGN})
  endif()
endfunction()

# korvel_embed_files(TARGET HEADER FUNCTION FILES...): builds FILES into TARGET as byte arrays,
# served by `std::string_view FUNCTION(std::size_t index)` in namespace korvel, declared in
# HEADER (see embed_files.cmake). The source is made again whenever a file changes.
function(korvel_embed_files target header function)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DHEADER=${header} -DFUNCTION=${function} "-DFILES=${ARGN}"
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "Embedding the files of ${function}" VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
