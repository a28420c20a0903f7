# kuv_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable; each test case becomes a CTest test.
function(kuv_test name)
  if(NOT KUV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# kuv_embed_text(TARGET SYMBOL FILE): adds to TARGET a source defining
# `extern const std::string_view SYMBOL` with the bytes of FILE, regenerated when FILE changes.
function(kuv_embed_text target symbol file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} content)
  string(FIND "${content}" ")kuv_embed\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw-string delimiter")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
"#include <string_view>\nextern const std::string_view ${symbol};\nconst std::string_view ${symbol} = R\"kuv_embed(@content@)kuv_embed\";\n"
    @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
