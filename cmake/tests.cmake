include(GoogleTest)

# Every test process runs through this launcher: it gives the test a fresh program folder
# (QUORVALE_HOME), the offscreen platform, the C locale and the leak suppressions.
set(QUORVALE_TEST_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/run_test.sh")

# The longest one test may run, in seconds: it only bounds a hang (the tests wait for events,
# never for time), so it is generous enough for a loaded machine.
set(QUORVALE_TEST_TIMEOUT 300 CACHE STRING "Seconds after which ctest stops one test")

# quorvale_test(NAME name SOURCES ... LIBS ...): one GoogleTest executable, each test registered with CTest.
function(quorvale_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE quorvale_test_support ${T_LIBS} GTest::gmock GTest::gtest)
  quorvale_warnings(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${QUORVALE_TEST_LAUNCHER}")
  target_compile_definitions(${T_NAME} PRIVATE
    QUORVALE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    QUORVALE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${QUORVALE_TEST_TIMEOUT})
endfunction()
