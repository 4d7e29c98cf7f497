/*
 * Moves an offset past the leading prefixes, then copies the rest once.
 */
#include "util/error_text.h"

QString ErrorText::forDisplay(const QString& text)
{
    static const QString prefix = QStringLiteral("Exception: ");
    qsizetype start = 0;
    // The strict comparison keeps a last prefix that nothing follows: "Exception: Exception: " (22
    // characters) stops at 11.
    while (QStringView(text).mid(start).startsWith(prefix) && start + prefix.size() < text.size())
        start += prefix.size();
    return text.mid(start);
}
