#pragma once

#include "service/lyrics/lyrics.h"

#include <QMetaType>
#include <QTest>

// Lyrics as test data (QFETCH) and as QCOMPARE prints them: "synced [1000 "one"] ...".
Q_DECLARE_METATYPE(Lyrics)

namespace QTest {
template <>
inline char* toString(const Lyrics& lyrics)
{
    QString s = lyrics.synced ? QStringLiteral("synced") : QStringLiteral("plain");
    for (const LyricLine& line : lyrics.lines) s += QStringLiteral(" [%1 \"%2\"]").arg(line.startMs).arg(line.text);
    return qstrdup(s.toUtf8().constData());
}
} // namespace QTest
