#pragma once

// Several test files are compiled as one program (see cmake/talvorix.cmake). Each file still ends
// in QTEST_MAIN(Class) or QTEST_GUILESS_MAIN(Class); included after this header, that line adds the
// class to the program's list under its file's name instead of defining main(), and the program
// runs the one named first on its command line.

#include <QTest>

namespace testing::batch {

using Entry = int (*)(int argc, char** argv);

// Files are told apart by their name without folder and extension: the name CTest runs them by.
bool add(const char* file, Entry entry);

// argv[1] names the test; it runs as if it were its own program of that name (the name from
// argv[0] is what Qt takes for the application name, and so for each test's own settings and
// scratch folders), with the remaining arguments.
int run(int argc, char** argv);

}  // namespace testing::batch

#define TALVORIX_BATCH_JOIN_(a, b) a##b
#define TALVORIX_BATCH_JOIN(a, b) TALVORIX_BATCH_JOIN_(a, b)

// Qt's own main bodies, in a function of their own: what QTEST_MAIN would run, it runs unchanged.
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                \
  static const bool TALVORIX_BATCH_JOIN(talvorixBatchEntry, __COUNTER__) = \
      ::testing::batch::add(__FILE__, [](int argc, char* argv[]) -> int {  \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                            \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__                                                        \
        TestObject tc;                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                         \
        return QTest::qExec(&tc, argc, argv);                              \
      });
