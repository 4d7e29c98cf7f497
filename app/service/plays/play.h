#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

// One pass of a song as the servers that count plays are told of it: the song, what is known of
// it, and when the pass started. A play waiting to be sent is kept in this form on disk.
struct Play {
    QString songId;
    QString title;
    QString artist;
    QString album;
    std::chrono::milliseconds duration{0}; // zero when not known
    qint64 startedAtMs = 0; // milliseconds since the epoch, UTC

    nlohmann::ordered_json toJson() const;
    // None for anything that is not an object with a song id and a start.
    static std::optional<Play> fromJson(const nlohmann::json& json);
};

Q_DECLARE_METATYPE(Play)
