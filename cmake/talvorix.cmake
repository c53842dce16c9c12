# One test executable per test file: talvorix_add_test(tst_name) builds tst_name.cpp from the
# calling folder, links everything the tests share, and runs it headless at a fixed zone and locale,
# away from any desktop session bus, so that no test reaches the user's real keychain.
function(talvorix_add_test name)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE talvorix_testsupport)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Asia/Jerusalem;LANG=C.UTF-8;LC_ALL=C.UTF-8;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent;TALVORIX_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 120)
endfunction()
