#pragma once

// Included ahead of every test source (see CMakeLists.txt): every QTRY_ wait of the tests gets a
// generous limit. A wait on a condition ends as soon as the condition holds, so a long limit
// costs nothing on a quiet machine, while Qt's own 5 s default fails now and then on a machine
// whose cores are busy with other work (CI runners, `./corvane test --load`).
#include <QTest>

inline constexpr int kTestWaitMs = 30000;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, kTestWaitMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, kTestWaitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, kTestWaitMs)
