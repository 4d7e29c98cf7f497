#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>

// The description of a playable item that the media session shows.
struct MediaItem {
    QString id;
    QString title;
    QString album;
    QString artist;
    std::chrono::milliseconds duration{0};
    QUrl artUri; // a file URL
    bool playable = true;
    QVariantMap extras; // "songId", "fileId", "localPath"

    // {id, title, album, artist, duration (ms), artUri, playable, extras}, for QML.
    QVariantMap toVariant() const
    {
        return {{QStringLiteral("id"), id},
                {QStringLiteral("title"), title},
                {QStringLiteral("album"), album},
                {QStringLiteral("artist"), artist},
                {QStringLiteral("duration"), qint64(duration.count())},
                {QStringLiteral("artUri"), artUri},
                {QStringLiteral("playable"), playable},
                {QStringLiteral("extras"), extras}};
    }
};
