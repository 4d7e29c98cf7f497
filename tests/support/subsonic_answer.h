#pragma once

#include <QByteArray>

// A Subsonic answer as a server sends it: the "subsonic-response" envelope around `members`
// (JSON members, without braces; empty for an answer with none).
inline QByteArray subsonicAnswer(const QByteArray& members, const QByteArray& status = "ok",
                                 const QByteArray& version = "1.16.1")
{
    QByteArray inner = "\"status\":\"" + status + "\",\"version\":\"" + version + '"';
    if (!members.isEmpty()) inner += ',' + members;
    return "{\"subsonic-response\":{" + inner + "}}";
}
