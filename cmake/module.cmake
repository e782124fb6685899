# tamsivane_module(name SOURCES a.cpp ... DEPS other_module PkgConfig::X ...)
# One static library per module, named tv_<name>. Its headers are included as
# "<name>/header.hpp" from src/. What it links is what it may use: the layering
# of the program is the set of DEPS lists.
set(TAMSIVANE_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

function(tamsivane_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(M_SOURCES)
    add_library(tv_${name} STATIC ${M_SOURCES})
    # Linked into the program's parts, which are shared objects.
    set_target_properties(tv_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(tv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(tv_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
    target_compile_options(tv_${name} PRIVATE ${TAMSIVANE_WARNINGS})
  else()
    add_library(tv_${name} INTERFACE)
    target_include_directories(tv_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(tv_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# tamsivane_test(name LABEL unit [PREFIX group.] SOURCES a_test.cpp ... DEPS tv_x ...)
# A GoogleTest executable whose cases are listed at test time, each case one
# CTest test carrying the label (unit, store, imap, smtp, http, mcp, gui).
# PREFIX goes in front of every CTest name, so a group runs with ctest -R.
#   PREFIX: the CTest name prefix ("http." ...); FIXTURES: a CTest fixture the
#   cases need (per-run certificates); DEFINES: extra compile definitions;
#   PROGRAM: the cases run the built `tamsivane` (TAMSIVANE_PROGRAM).
function(tamsivane_test name)
  cmake_parse_arguments(T "PROGRAM" "LABEL;TIMEOUT;PREFIX;FIXTURES" "SOURCES;DEPS;ENV;DEFINES" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_SOURCES)
    return()  # a test folder with no test files yet
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${TAMSIVANE_WARNINGS})
  target_compile_definitions(${name} PRIVATE TAMSIVANE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    ${T_DEFINES})
  if(T_PROGRAM)
    target_compile_definitions(${name} PRIVATE TAMSIVANE_PROGRAM="$<TARGET_FILE:tamsivane>")
    add_dependencies(${name} tamsivane)
  endif()
  set(properties LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(T_ENV)
    list(APPEND properties ENVIRONMENT "${T_ENV}")
  endif()
  # No test, nor a window or service it starts, asks the real update server:
  # the check goes to a loopback port nothing listens on unless a test names
  # its own fake.
  list(APPEND properties ENVIRONMENT_MODIFICATION
       "TAMSIVANE_UPDATE_URL=set:http://127.0.0.1:9/update.json")
  if(T_FIXTURES)
    list(APPEND properties FIXTURES_REQUIRED ${T_FIXTURES})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${T_PREFIX}"
    PROPERTIES ${properties})
endfunction()
