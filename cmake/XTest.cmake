# x_test(NAME SOURCES a.cpp b.cpp [LINK libs...] [ENV "K=V" ...] [DEPENDS targets...] [TIMEOUT seconds])
#
# One GoogleTest program. It links the platform (Carbon, which brings the
# rest), the shared test support (tests/support) and GoogleTest's main, runs
# with the stage libraries on its search path, and each of its tests runs
# under ctest with Qt's offscreen platform and X_TEST_DATA pointing at the
# folder that declares it; TIMEOUT sets ctest's limit for each test.
function(x_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LINK;ENV;DEPENDS" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "x_test(${name}): unknown ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT T_SOURCES)
    message(FATAL_ERROR "x_test(${name}): no SOURCES")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Carbon TestSupport ${T_LINK} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${X_STAGE_LIB}")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "X_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}" ${T_ENV})
  set(timeout)
  if(T_TIMEOUT)
    set(timeout TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${env}" ${timeout})
endfunction()
