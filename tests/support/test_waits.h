#pragma once

// Every test file sees this header first (the support library forces it in). Qt's waits for a
// condition give up after five seconds, and fail even when the condition comes true soon after:
// on a machine whose every core is busy, a sign-in or a page's first load can take longer than
// that. The waits that name no limit of their own wait the quiet machine's five seconds times a
// margin (TALVORIX_WAIT_SCALE, 3 unless set); a wait that comes true still ends at once, and one
// that never does still fails.

#include <QTest>

namespace testing {

inline int defaultWaitMs() {
  static const int ms = [] {
    bool ok = false;
    const double scale = qEnvironmentVariable("TALVORIX_WAIT_SCALE").toDouble(&ok);
    return int(5000 * (ok && scale > 0 ? scale : 3.0));
  }();
  return ms;
}

}  // namespace testing

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#undef QTRY_COMPARE_EQ
#undef QTRY_COMPARE_NE
#undef QTRY_COMPARE_LT
#undef QTRY_COMPARE_LE
#undef QTRY_COMPARE_GT
#undef QTRY_COMPARE_GE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ::testing::defaultWaitMs())
#define QTRY_VERIFY2(expr, messageExpression) \
  QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, ::testing::defaultWaitMs())
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ::testing::defaultWaitMs())
#define QTRY_COMPARE_EQ(left, right) QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, ::testing::defaultWaitMs())
#define QTRY_COMPARE_NE(left, right) QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, ::testing::defaultWaitMs())
#define QTRY_COMPARE_LT(left, right) QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, ::testing::defaultWaitMs())
#define QTRY_COMPARE_LE(left, right) QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, ::testing::defaultWaitMs())
#define QTRY_COMPARE_GT(left, right) QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, ::testing::defaultWaitMs())
#define QTRY_COMPARE_GE(left, right) QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, ::testing::defaultWaitMs())
