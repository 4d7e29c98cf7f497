#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Ids go into request paths as single percent-encoded segments (pathSegment). An id of "." or
// ".." cannot be one: the address rules resolve it as a dot segment (its encoded form too), so
// the request would go to another path. Such a request is refused before it is sent; this gives
// the reason, or none when every id is usable.
inline std::optional<QString> unusablePathId(const QStringList& ids)
{
    for (const QString& id : ids)
        if (id == QLatin1String(".") || id == QLatin1String(".."))
            return QStringLiteral("The id \"%1\" cannot be used in a request path").arg(id);
    return std::nullopt;
}
