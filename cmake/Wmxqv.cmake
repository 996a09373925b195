# One static library per source folder, its sources found by glob so that a new file needs no edit here.
function(wmxqv_library target dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  add_library(${target} STATIC ${_src})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  if(ARGN)
    target_link_libraries(${target} PUBLIC ${ARGN})
  endif()
endfunction()

# Helpers shared by the unit test programs (tests/support): one archive linked into each, so a
# program takes only the helpers it uses.
function(wmxqv_test_support)
  file(GLOB _src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp ${PROJECT_SOURCE_DIR}/tests/support/*.h)
  add_library(wmxqv_test_support STATIC ${_src})
  target_include_directories(wmxqv_test_support PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(wmxqv_test_support PUBLIC common_logging GTest::gtest Threads::Threads)
endfunction()

# One GoogleTest program per tests/ folder; each test case becomes a ctest entry, labelled with its
# program ("unit-test_model"), so that a stage can choose programs (ctest -L).
function(wmxqv_unit_tests name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} wmxqv_test_support GTest::gtest GTest::gtest_main GTest::gmock
                        Threads::Threads)
  target_compile_definitions(${name} PRIVATE WMXQV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit-${name}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
