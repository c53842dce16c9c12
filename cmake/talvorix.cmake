# Build speed. The tests are some hundred programs over one large app library, so what each of
# them costs to compile and link is paid many times over:
# - the tests link one shared test library holding the app, the platform layers and the local
#   backend, instead of each copying the same objects out of the static archives (tests/);
# - a fast linker is used where one is installed;
# - the default build keeps line tables only (-g1): enough for backtraces and for stepping
#   through lines, at two thirds of the compile time of full variable information (a Debug
#   build still has it all);
# - the Linux build's own code is optimised as it ships (-O2) unless TALVORIX_OPTIMIZATION says
#   otherwise: -Og compiles the libraries in a bit over half the time, for a developer's own
#   folder (the test suite has not yet been measured whole at -Og, so it is not the default).
#   The benchmarks build in a folder of their own at -O2 (bench/run.sh) either way.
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
set(TALVORIX_OPTIMIZATION "-O2" CACHE STRING "Optimisation of the Linux build's own code (RelWithDebInfo): -O2 as it ships, -Og to build and test in about half the compile time")
if(NOT WIN32)
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "${TALVORIX_OPTIMIZATION} -g -DNDEBUG")
endif()

# Precompiled headers. Reading the Qt, QCoro, JSON and standard headers took a third to a half
# of each compiler run of the libraries and of the test programs, and nearly every run reads the
# same ones. So they are compiled once for the libraries and once for the tests (whose flags
# differ) and loaded by every run. Only headers from outside the project are in it: a file of ours
# still sees only what it includes itself, and editing one of ours rebuilds no more than before.
# The list is short on purpose: the whole Qt modules would make a header that costs more to load
# than parsing what a file needs.
option(TALVORIX_PCH "Precompile the Qt, QCoro, JSON and standard headers that nearly every file includes" ON)
set(TALVORIX_PCH_HEADERS
  <algorithm> <cmath> <functional> <limits> <map> <memory> <optional> <utility> <variant> <vector>
  <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDate> <QtCore/QDateTime> <QtCore/QDir>
  <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QList> <QtCore/QLoggingCategory>
  <QtCore/QMap> <QtCore/QObject> <QtCore/QPointer> <QtCore/QRegularExpression> <QtCore/QSet>
  <QtCore/QString> <QtCore/QStringList> <QtCore/QTimer> <QtCore/QUrl> <QtCore/QUuid>
  <QtGui/QAction> <QtGui/QColor> <QtGui/QImage> <QtGui/QKeyEvent> <QtGui/QMouseEvent>
  <QtGui/QPainter> <QtGui/QPainterPath> <QtGui/QResizeEvent>
  <QtWidgets/QApplication> <QtWidgets/QCheckBox> <QtWidgets/QComboBox> <QtWidgets/QDialog>
  <QtWidgets/QFrame> <QtWidgets/QGridLayout> <QtWidgets/QHBoxLayout> <QtWidgets/QLabel>
  <QtWidgets/QLineEdit> <QtWidgets/QListView> <QtWidgets/QMenu> <QtWidgets/QPlainTextEdit>
  <QtWidgets/QProgressBar> <QtWidgets/QPushButton> <QtWidgets/QScrollArea> <QtWidgets/QScrollBar>
  <QtWidgets/QStackedWidget> <QtWidgets/QToolButton> <QtWidgets/QVBoxLayout> <QtWidgets/QWidget>
  <QCoroTask> <nlohmann/json.hpp>)

# Tests. Each test file is written as a program of its own (QTEST_MAIN(Class) or
# QTEST_GUILESS_MAIN(Class) and #include "tst_x.moc") and added with one line,
# talvorix_add_test(tst_x), which makes a CTest test of that name, run headless at a fixed zone and
# locale, away from any desktop session bus, so that no test reaches the user's real keychain, with
# two minutes to finish.
#
# Parsing the Qt, QCoro and JSON headers was most of what a test file cost to compile, once per
# file. So, as the libraries are, test files are compiled TALVORIX_TEST_BATCH to a compiler run:
# talvorix_add_test_programs() (called once, after every folder has added its tests) puts them in
# batches, first fit in the order they were added, and each batch is one program in
# build/tests/batches/ that
# runs the test named first on its command line (tests/support/test_batch.h turns the QTEST_MAIN
# line into an entry of that program). CTest still lists, runs and times out each test on its own,
# in parallel, as before. What a folder's CMakeLists says of a test still holds:
# - target_compile_definitions(tst_x ...) reaches tst_x.cpp only (as #define before it in the
#   batch), not the other files of its batch;
# - target_sources(tst_x PRIVATE more.cpp) compiles more.cpp once for every test that lists it,
#   and links it into the batch;
# - target_link_libraries(tst_x ...) and add_dependencies(tst_x ...) go to the batch;
# - set_tests_properties(tst_x ...) is about the test, which keeps its name;
# - `cmake --build build --target tst_x` builds the program that CTest runs tst_x from.
# Other target properties of a batched tst_x (compile options, include folders) are not carried
# over: such a test is added with talvorix_add_test(tst_x ALONE) and is a program of its own, as is
# a test file that defines main() itself (a test that starts itself again as a child process).
# Files of one batch are one translation unit, and test files reuse helper names (kRows,
# Fixture, ...). A file joins a batch only when a plain reading of its lines that start in the
# first column (and of its folder's helper headers) finds none of its file-scope names in the
# batch nor among the shared fixtures' names, and its `using namespace` nest with the batch's; its
# own macros are undefined after it. A clash the reading misses is a compile error naming both
# files: rename the helper, or add the test with ALONE.
# Each batch costs some 19 s of compiler time before its files' own code (the precompiled header,
# the app headers, moc, the link), so a file kept apart costs that again. To keep them full: a
# helper that several test files need has one home in tests/support/ (or the folder's helper
# header); a file's own rows, fixture and the like get names of their own (kCourseRows, not kRows);
# and a folder's helpers are brought in by name (`using kyrtest::Rig;`), as a file-wide
# `using namespace` of them keeps the file from the batches of other folders.
# TALVORIX_TEST_BATCH 0 or 1 builds every test as a program of its own, as ALONE does.
set(TALVORIX_TEST_BATCH 8 CACHE STRING "Test files per compiler run and program (0 or 1: every test its own program)")

function(talvorix_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALONE" "" "")
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  set(batched OFF)
  if(TALVORIX_TEST_BATCH GREATER 1 AND NOT arg_ALONE)
    file(READ ${source} text)
    if(text MATCHES "QTEST_(GUILESS_)?MAIN\\(" AND NOT text MATCHES "int main\\(")
      set(batched ON)
    endif()
  endif()
  if(batched)
    # Stands for the test in the folder's CMakeLists; talvorix_add_test_programs() carries what
    # was said of it over to its batch and leaves it an empty target that builds that batch.
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF TALVORIX_TEST_SOURCE ${source})
    set_property(GLOBAL APPEND PROPERTY TALVORIX_BATCHED_TESTS ${name})
    add_test(NAME ${name} COMMAND $<TARGET_FILE:$<TARGET_PROPERTY:${name},TALVORIX_TEST_PROGRAM>> ${name})
  else()
    add_executable(${name} ${source})
    add_test(NAME ${name} COMMAND ${name})
    set_property(GLOBAL APPEND PROPERTY TALVORIX_OWN_TEST_PROGRAMS ${name})
  endif()
  target_link_libraries(${name} PRIVATE talvorix_testsupport)
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Asia/Jerusalem;LANG=C.UTF-8;LC_ALL=C.UTF-8;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent;TALVORIX_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 120)
endfunction()

# A program that a test starts as a child process (to kill it mid-write, or to let a crash end it
# alone): built against the test support library and, like a test that is a program of its own,
# with the tests' precompiled header.
function(talvorix_add_test_child name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE talvorix_testsupport)
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
  set_property(GLOBAL APPEND PROPERTY TALVORIX_OWN_TEST_PROGRAMS ${name})
endfunction()

# The batch programs; see above. Called once, from the folder that holds the test support library.
function(talvorix_add_test_programs)
  get_property(tests GLOBAL PROPERTY TALVORIX_BATCHED_TESTS)
  set(root ${CMAKE_CURRENT_BINARY_DIR}/batch-sources)
  set(stub ${root}/batch_member.cpp)
  file(GENERATE OUTPUT ${stub} CONTENT "// A test compiled in a batch program: nothing of its own to build.\n")
  # First fit, in the order the tests were added (so mostly folder by folder): a test joins the
  # first batch that has room and none of its file-scope names.
  # What the shared fixtures declare can reach any file of a batch through another file's include.
  file(GLOB support_headers ${PROJECT_SOURCE_DIR}/tests/support/*.h)
  list(REMOVE_ITEM support_headers ${PROJECT_SOURCE_DIR}/tests/support/test_batch.h)
  set(support_names "")
  foreach(header IN LISTS support_headers)
    _talvorix_file_scope_names(${header} header_names header_imported header_directives)
    list(APPEND support_names ${header_names})
  endforeach()
  list(REMOVE_DUPLICATES support_names)
  set(batches "")
  foreach(test IN LISTS tests)
    get_target_property(source ${test} TALVORIX_TEST_SOURCE)
    _talvorix_file_scope_names(${source} names imported directives)
    list(APPEND imported ${support_names})
    set(${test}_directives ${directives})
    set(chosen "")
    foreach(index IN LISTS batches)
      list(LENGTH batch_${index}_members size)
      if(NOT size LESS TALVORIX_TEST_BATCH)
        continue()
      endif()
      # No name declared twice, or declared in one file and brought in by `using` in another.
      set(mine ${names})
      list(REMOVE_ITEM mine ${batch_${index}_names} ${batch_${index}_imported} "")
      if(NOT "${mine}" STREQUAL "${names}")
        continue()
      endif()
      set(mine ${imported})
      list(REMOVE_ITEM mine ${batch_${index}_names} "")
      if(NOT "${mine}" STREQUAL "${imported}")
        continue()
      endif()
      # A `using namespace` reaches the files after it: a file sees only those it has itself
      # when the members' directives nest, fewest first.
      set(nested ON)
      foreach(member IN LISTS batch_${index}_members)
        set(left_over ${${member}_directives})
        list(REMOVE_ITEM left_over ${directives} "")
        set(right_over ${directives})
        list(REMOVE_ITEM right_over ${${member}_directives} "")
        if(NOT "${left_over}" STREQUAL "" AND NOT "${right_over}" STREQUAL "")
          set(nested OFF)
        endif()
      endforeach()
      if(nested)
        set(chosen ${index})
        break()
      endif()
    endforeach()
    if(chosen STREQUAL "")
      list(LENGTH batches chosen)
      math(EXPR chosen "${chosen} + 1")
      if(chosen LESS 10)
        set(chosen 0${chosen})
      endif()
      list(APPEND batches ${chosen})
      set(batch_${chosen}_members "")
      set(batch_${chosen}_names "")
      set(batch_${chosen}_imported "")
    endif()
    list(APPEND batch_${chosen}_members ${test})
    list(APPEND batch_${chosen}_names ${names})
    list(APPEND batch_${chosen}_imported ${imported})
    _talvorix_file_macros(${source} ${test}_macros)
  endforeach()

  # The batches' precompiled header: the libraries' one and QtTest, then the waits every test file
  # sees first (which talvorix_testsupport otherwise forces in). It is made once, by a target of
  # its own with the batches' flags, and taken by each batch.
  if(TALVORIX_PCH)
    set(pch_stub ${root}/test_pch.cpp)
    file(GENERATE OUTPUT ${pch_stub} CONTENT "// Makes the batches' precompiled header: nothing of its own to build.\n")
    add_library(talvorix_test_pch OBJECT ${pch_stub})
    target_link_libraries(talvorix_test_pch PRIVATE talvorix_testsupport)
    set_target_properties(talvorix_test_pch PROPERTIES AUTOMOC OFF TALVORIX_WAITS_IN_PCH ON)
    target_compile_options(talvorix_test_pch PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>
      $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    target_precompile_headers(talvorix_test_pch PRIVATE ${TALVORIX_PCH_HEADERS}
      <QtTest/QTest> <QtTest/QSignalSpy> ${PROJECT_SOURCE_DIR}/tests/support/test_waits.h)
    # The tests that are programs of their own, and the children tests start, take it too: without
    # it each parsed the Qt and QtTest headers for its own file and again for its empty moc file
    # (some 15 s of compiler time a program).
    get_property(own_programs GLOBAL PROPERTY TALVORIX_OWN_TEST_PROGRAMS)
    foreach(program IN LISTS own_programs)
      _talvorix_take_test_pch(${program})
    endforeach()
  endif()

  set(extras "")
  foreach(index IN LISTS batches)
    # Fewest `using namespace` first (they nest, see above).
    set(members "")
    foreach(count RANGE 0 20)
      foreach(member IN LISTS batch_${index}_members)
        list(LENGTH ${member}_directives size)
        if(size EQUAL count)
          list(APPEND members ${member})
        endif()
      endforeach()
    endforeach()
    set(batch tst_batch_${index})
    set(unity "// Generated: the test files of ${batch}, one translation unit.\n")
    set(test_sources "")
    add_executable(${batch})
    foreach(member IN LISTS members)
      get_target_property(source ${member} TALVORIX_TEST_SOURCE)
      get_target_property(member_dir ${member} SOURCE_DIR)
      get_target_property(member_sources ${member} SOURCES)
      get_target_property(definitions ${member} COMPILE_DEFINITIONS)
      get_target_property(libraries ${member} LINK_LIBRARIES)
      get_target_property(dependencies ${member} MANUALLY_ADDED_DEPENDENCIES)

      set(defines "")
      set(undefines "")
      foreach(definition IN LISTS definitions)
        if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)(\\([^)]*\\))?=(.*)$")
          string(APPEND defines "#define ${CMAKE_MATCH_1}${CMAKE_MATCH_2} ${CMAKE_MATCH_3}\n")
          string(APPEND undefines "#undef ${CMAKE_MATCH_1}\n")
        elseif(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)$")
          string(APPEND defines "#define ${CMAKE_MATCH_1} 1\n")
          string(APPEND undefines "#undef ${CMAKE_MATCH_1}\n")
        elseif(definition)
          message(FATAL_ERROR "${member}: the definition '${definition}' cannot be carried into its batch; add the test with ALONE")
        endif()
      endforeach()
      # A test file's own macros end with it.
      foreach(macro IN LISTS ${member}_macros)
        string(APPEND undefines "#undef ${macro}\n")
      endforeach()
      set(part ${root}/${batch}/${member}.cpp)
      file(GENERATE OUTPUT ${part} CONTENT
        "// Generated: ${member} in ${batch}, with its own definitions.\n#include \"tests/support/test_batch.h\"\n${defines}#include \"${source}\"\n${undefines}")
      string(APPEND unity "#include \"${part}\"\n")
      list(APPEND test_sources ${source})

      foreach(extra IN LISTS member_sources)
        if(NOT IS_ABSOLUTE "${extra}")
          set(extra ${member_dir}/${extra})
        endif()
        if(extra STREQUAL source OR NOT extra MATCHES "\\.(cpp|cc|cxx)$")
          continue()
        endif()
        # The demo's handlers are compiled once, in their own library.
        if(extra MATCHES "/localbackend/demo_[a-z_]+\\.cpp$")
          target_link_libraries(${batch} PRIVATE localbackend_demo)
          continue()
        endif()
        # Each extra source is compiled once, however many tests list it.
        list(FIND extras "${extra}" index)
        if(index LESS 0)
          list(LENGTH extras index)
          list(APPEND extras "${extra}")
          get_filename_component(stem "${extra}" NAME_WE)
          add_library(tst_extra_${index}_${stem} OBJECT EXCLUDE_FROM_ALL ${extra})
          target_link_libraries(tst_extra_${index}_${stem} PRIVATE talvorix_testsupport)
          target_compile_options(tst_extra_${index}_${stem} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
        endif()
        get_filename_component(stem "${extra}" NAME_WE)
        target_link_libraries(${batch} PRIVATE tst_extra_${index}_${stem})
      endforeach()
      if(libraries)
        target_link_libraries(${batch} PRIVATE ${libraries})
      endif()
      if(dependencies)
        add_dependencies(${batch} ${dependencies})
      endif()

      # The test's own target builds nothing but its batch.
      set_target_properties(${member} PROPERTIES SOURCES ${stub} TALVORIX_TEST_PROGRAM ${batch})
      add_dependencies(${member} ${batch})
    endforeach()
    string(APPEND unity "\nint main(int argc, char** argv) { return ::testing::batch::run(argc, argv); }\n")
    file(GENERATE OUTPUT ${root}/${batch}.cpp CONTENT "${unity}")

    # The test files are listed, not compiled on their own, so that moc makes their tst_x.moc.
    set_source_files_properties(${test_sources} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${batch} PRIVATE ${root}/${batch}.cpp ${test_sources})
    target_link_libraries(${batch} PRIVATE talvorix_testsupport)
    # GCC's note that a test class uses a helper of its file's anonymous namespace is about
    # included files, which is what the test files become here.
    target_compile_options(${batch} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>
      $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    set_target_properties(${batch} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/batches)
    if(TALVORIX_PCH)
      _talvorix_take_test_pch(${batch})
    endif()
  endforeach()
endfunction()

# A test program takes the tests' precompiled header, which ends with the waits every test file
# sees first. The test files include their own .moc, so moc's compilation file is empty; loading
# the 200 MB header for it cost seconds a program for nothing.
function(_talvorix_take_test_pch program)
  target_precompile_headers(${program} REUSE_FROM talvorix_test_pch)
  # QtTest defines the program's build and source folders as macros (for QFINDTESTDATA, which no
  # test uses), and they have to match the header's: a program made in another folder takes the
  # header's folders.
  get_target_property(pch_binary_dir talvorix_test_pch BINARY_DIR)
  get_target_property(pch_source_dir talvorix_test_pch SOURCE_DIR)
  set_target_properties(${program} PROPERTIES TALVORIX_WAITS_IN_PCH ON
    QT_TESTCASE_BUILDDIR ${pch_binary_dir})
  target_compile_options(${program} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>
    -UQT_TESTCASE_SOURCEDIR "-DQT_TESTCASE_SOURCEDIR=\"${pch_source_dir}\"")
  get_target_property(binary_dir ${program} BINARY_DIR)
  set_source_files_properties(${binary_dir}/${program}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${program} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# The names a test file declares at file scope, as this project writes them: at the start of a
# line (a class, a function, a constant). It reads more than the compiler would (a name declared
# in two files of one batch is what is to be avoided, so a doubtful one counts).
# Also the names it brings in with `using a::name;` and the namespaces of its `using namespace`.
function(_talvorix_file_scope_names source out_names out_imported out_directives)
  file(STRINGS ${source} lines REGEX "^[A-Za-z_]")
  set(names "")
  set(imported "")
  set(directives "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^using +namespace +([A-Za-z0-9_:]+)")
      # Literal suffixes cannot make a call ambiguous.
      set(nominated ${CMAKE_MATCH_1})
      if(NOT nominated MATCHES "[Ll]iterals$")
        list(APPEND directives ${nominated})
      endif()
    elseif(line MATCHES "^using +[A-Za-z0-9_:]*::([A-Za-z_][A-Za-z0-9_]*) *;")
      list(APPEND imported ${CMAKE_MATCH_1})
    elseif(line MATCHES "^Q_DECLARE_METATYPE\\((.*)\\)")
      string(REPLACE " " "" type "${CMAKE_MATCH_1}")
      list(APPEND names "Q_DECLARE_METATYPE(${type})")
    elseif(line MATCHES "^(namespace|template|QTEST_|Q_DECLARE|Q_[A-Z_]+\\(|extern |typedef )")
      continue()
    elseif(line MATCHES "^(class|struct|union|enum|enum class|enum struct) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^using ")
      continue()
    else()
      string(REGEX REPLACE "[={;].*" "" head "${line}")
      if(head MATCHES "([A-Za-z_][A-Za-z0-9_]*) *\\(")
        list(APPEND names ${CMAKE_MATCH_1})
      elseif(head MATCHES "([A-Za-z_][A-Za-z0-9_]*)[] [0-9]*$")
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  # A helper header of a test folder is read as part of the file: what it declares is brought in.
  if(NOT source MATCHES "\\.h$")
    file(STRINGS ${source} includes REGEX "^#include \"tests/.*\\.h\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "^tests/support/")
        _talvorix_file_scope_names(${PROJECT_SOURCE_DIR}/${header} header_names header_imported
          header_directives)
        list(APPEND imported ${header_names} ${header_imported})
        list(APPEND directives ${header_directives})
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES names)
  list(REMOVE_DUPLICATES imported)
  list(REMOVE_DUPLICATES directives)
  set(${out_names} ${names} PARENT_SCOPE)
  set(${out_imported} ${imported} PARENT_SCOPE)
  set(${out_directives} ${directives} PARENT_SCOPE)
endfunction()

function(_talvorix_file_macros source out)
  file(STRINGS ${source} lines REGEX "^ *# *define ")
  set(macros "")
  foreach(line IN LISTS lines)
    if(line MATCHES "define +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND macros ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${macros} PARENT_SCOPE)
endfunction()

# The app library's sources: every header and source below the given folders of the calling
# folder (the calling folder itself when none is given), so that a file joins the library by being
# made and no list repeats the tree. The launcher's entry point belongs to its own library.
function(talvorix_app_sources)
  set(folders ${ARGN})
  if(NOT folders)
    set(folders .)
  endif()
  set(patterns "")
  foreach(folder IN LISTS folders)
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE root)
    list(APPEND patterns ${root}/*.h ${root}/*.cpp)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "/app/main/entry\\.cpp$")
  target_sources(app_core PRIVATE ${sources})
endfunction()

# A file the bundle carries (a font, the logo), copied from where it is kept whenever it changes
# there; the copy's path is appended to the list named out_list, for the target that makes them.
function(talvorix_bundle_file source destination out_list)
  cmake_path(GET destination PARENT_PATH folder)
  add_custom_command(OUTPUT ${destination}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${destination}
    DEPENDS ${source} VERBATIM)
  set(${out_list} ${${out_list}} ${destination} PARENT_SCOPE)
endfunction()

# moc reads every header a file includes, to learn its macros and which classes are QObjects.
# Through the Qt headers that is about a second a file, some 300 files in all (six minutes of
# compiler time in a clean build, half of it on the build's critical path), against a hundredth of
# a second with only this project's own headers. What it writes for this project's files is the
# same either way but for two things that change nothing here: it no longer repeats a
# Q_MOC_INCLUDE of Qt's own (<QtGui/qtextcursor.h>, which no file of ours needs), and a signal
# with a QWidget* argument no longer gets moc's fallback registration of that type (Qt 6 takes an
# argument's type from the meta-object's own list, which still has it, also for queued
# connections). So moc runs through a wrapper that drops the include folders outside the source
# and build trees. A class of ours must then not hide its name behind a macro from a library
# header (`class SOME_EXPORT Name`): moc would not expand it.
function(talvorix_moc_own_headers)
  if(NOT CMAKE_HOST_UNIX OR NOT TARGET Qt6::moc)
    return()
  endif()
  get_target_property(moc Qt6::moc LOCATION)
  set(wrapper ${CMAKE_BINARY_DIR}/moc-own-headers.sh)
  file(WRITE ${wrapper}.in "#!/bin/sh
# Generated by cmake/talvorix.cmake: runs moc with only the source and build trees' include folders.
src='${PROJECT_SOURCE_DIR}'
bin='${PROJECT_BINARY_DIR}'
count=$#
for arg in \"$@\"; do
  case $arg in
    -I\"$src\" | -I\"$src\"/* | -I\"$bin\" | -I\"$bin\"/*) set -- \"$@\" \"$arg\" ;;
    -I*) ;;
    *) set -- \"$@\" \"$arg\" ;;
  esac
done
shift $count
exec '${moc}' \"$@\"
")
  file(COPY_FILE ${wrapper}.in ${wrapper} ONLY_IF_DIFFERENT)
  file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
      endif()
    endforeach()
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
  endwhile()
endfunction()
