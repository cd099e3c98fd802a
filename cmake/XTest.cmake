# x_test(NAME SOURCES a.cpp b.cpp [LINK libs...] [ENV "K=V" ...] [DEPENDS targets...])
#
# One GoogleTest program. It links the platform (Carbon, which brings the
# rest) and GoogleTest's main, runs with the stage libraries on its search
# path, and each of its tests runs under ctest with Qt's offscreen platform and
# X_TEST_DATA pointing at the folder that declares it.
function(x_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LINK;ENV;DEPENDS" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "x_test(${name}): no SOURCES")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Carbon ${T_LINK} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${X_STAGE_LIB}")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "X_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}" ${T_ENV})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${env}")
endfunction()
