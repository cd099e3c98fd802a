# x_test(NAME SOURCES a.cpp b.cpp [LINK libs...] [ENV "K=V" ...] [DEPENDS targets...] [TIMEOUT seconds]
#        [SESSION_BUS] [RESOURCE_LOCK name])
#
# One GoogleTest program. It links the platform (Carbon, which brings the
# rest, and the Qt host bridge), the shared test support (tests/support) and
# GoogleTest's main, runs with the stage libraries on its search path, and
# each of its tests runs under ctest with Qt's offscreen platform and
# X_TEST_DATA pointing at the folder that declares it; TIMEOUT sets ctest's
# limit for each test, and SESSION_BUS runs each test under a session bus of
# its own. Tests of programs that share one RESOURCE_LOCK never run at the
# same time (for instance everything that starts or looks for the user's
# Dock).
function(x_test name)
  cmake_parse_arguments(T "SESSION_BUS" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LINK;ENV;DEPENDS" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "x_test(${name}): unknown ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT T_SOURCES)
    message(FATAL_ERROR "x_test(${name}): no SOURCES")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Carbon XQtHost TestSupport ${T_LINK} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${X_STAGE_LIB}")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "X_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}" ${T_ENV})
  set(properties)
  if(T_TIMEOUT)
    list(APPEND properties TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(properties)
    list(PREPEND properties PROPERTIES)
  endif()
  # The test discovery script cannot carry a list in a test property, so the
  # environment comes from env(1), run before the program, for the listing
  # and for every test; SESSION_BUS gives each run a session bus of its own.
  find_program(X_ENV_PROGRAM env REQUIRED)
  set(launcher "${X_ENV_PROGRAM}" ${env})
  if(T_SESSION_BUS)
    find_program(X_DBUS_RUN_SESSION dbus-run-session REQUIRED)
    list(APPEND launcher "${X_DBUS_RUN_SESSION}" "--")
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${properties})
endfunction()
