# korvel_layer(NAME DIR [DEPS ...] [TEST_DEPS ...] [TEST_PROPERTIES ...] [EXCLUDE_DIRS ...]): a
# static library of every .cpp in DIR that is not a test, and one test program of every
# *_test.cpp in DIR, run through CTest with the given test properties added to each test.
# Sources under the EXCLUDE_DIRS (relative to DIR) belong to neither.
# Test suites whose name ends in "Threads" are the ones the ThreadSanitizer run selects.
function(korvel_layer name)
  cmake_parse_arguments(L "" "" "DEPS;TEST_DEPS;TEST_PROPERTIES;EXCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir ${L_EXCLUDE_DIRS})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()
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
      target_compile_definitions(${name}_tests PRIVATE KORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name} TIMEOUT 300 ${L_TEST_PROPERTIES})
    endif()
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
