# Node.js and npm build the playground page and run the interoperability tests: found once, for every folder.
find_program(KUV_NODE node)
find_program(KUV_NPM npm)
set(missing_tools "")
if(NOT KUV_NODE)
  list(APPEND missing_tools node)
endif()
if(NOT KUV_NPM)
  list(APPEND missing_tools npm)
endif()
if(missing_tools)
  list(JOIN missing_tools " and " missing_text)
  message(FATAL_ERROR
    "The GraphQL playground page and the interoperability tests need Node.js and npm, but ${missing_text} "
    "was not found on PATH. Install them (scripts/install-deps.sh does, with Debian's nodejs and npm packages), or set KUV_NODE and "
    "KUV_NPM to their full paths, then configure again.")
endif()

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

# kuv_npm_ci(SOURCE_DIR BINARY_DIR COMMENT text [OUTPUT_STAMP var] [TARGET name] [SCRIPTS file...]):
# installs the packages of SOURCE_DIR's package-lock.json into BINARY_DIR with `npm ci`, never into the
# source tree, again only when package.json or the lockfile change. --ignore-scripts: no package code runs
# at install time. Sets var to the stamp file that later commands can depend on; TARGET names a target in
# the default build that installs them. SCRIPTS (relative to SOURCE_DIR, or absolute) are copied beside
# node_modules, so that their imports resolve there.
function(kuv_npm_ci src bin)
  cmake_parse_arguments(N "" "COMMENT;OUTPUT_STAMP;TARGET" "SCRIPTS" ${ARGN})
  # Made at configure time: Makefile generators change into WORKING_DIRECTORY before the first command runs.
  file(MAKE_DIRECTORY ${bin})
  foreach(script ${N_SCRIPTS})
    if(NOT IS_ABSOLUTE ${script})
      set(script ${src}/${script})
    endif()
    get_filename_component(name ${script} NAME)
    configure_file(${script} ${bin}/${name} COPYONLY)
  endforeach()
  add_custom_command(
    OUTPUT ${bin}/npm-ci.stamp
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src}/package.json ${src}/package-lock.json ${bin}
    COMMAND ${KUV_NPM} ci --ignore-scripts --no-audit --no-fund --loglevel=error
    COMMAND ${CMAKE_COMMAND} -E touch ${bin}/npm-ci.stamp
    WORKING_DIRECTORY ${bin}
    DEPENDS ${src}/package.json ${src}/package-lock.json
    COMMENT "${N_COMMENT}"
    VERBATIM)
  if(N_OUTPUT_STAMP)
    set(${N_OUTPUT_STAMP} ${bin}/npm-ci.stamp PARENT_SCOPE)
  endif()
  if(N_TARGET)
    add_custom_target(${N_TARGET} ALL DEPENDS ${bin}/npm-ci.stamp)
  endif()
endfunction()
