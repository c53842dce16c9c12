# Build speed. The tests are some hundred programs over one large app library, so what each of
# them costs to compile and link is paid many times over:
# - the tests link one shared test library holding the app, the platform layers and the local
#   backend, instead of each copying the same objects out of the static archives (tests/);
# - a fast linker is used where one is installed;
# - the default build keeps line tables only (-g1): enough for backtraces and for stepping
#   through lines, at two thirds of the compile time of full variable information (a Debug
#   build still has it all);
# - a test program's own file is built for debugging (-Og): it only drives the app library,
#   which keeps the optimisation it ships with.
find_program(TALVORIX_LLD ld.lld)
if(TALVORIX_LLD)
  add_link_options(-fuse-ld=lld)
else()
  find_program(TALVORIX_GOLD ld.gold)
  if(TALVORIX_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)

# One test executable per test file: talvorix_add_test(tst_name) builds tst_name.cpp from the
# calling folder, links everything the tests share, and runs it headless at a fixed zone and locale,
# away from any desktop session bus, so that no test reaches the user's real keychain.
function(talvorix_add_test name)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE talvorix_testsupport)
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Asia/Jerusalem;LANG=C.UTF-8;LC_ALL=C.UTF-8;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent;TALVORIX_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 120)
endfunction()
