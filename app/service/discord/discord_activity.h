#pragma once

#include <QList>
#include <QString>

// A Discord rich-presence activity, as the player publishes it while a song plays.
struct DiscordActivity {
    enum class Type { Playing = 0, Listening = 2, Watching = 3, Competing = 5 };
    struct Button {
        QString label;
        QString url;
    };

    Type type = Type::Listening;
    QString details; // first line (the song's title)
    QString state; // second line; empty means not set
    QString largeImage; // image key or absolute address
    QString largeText; // tooltip of the large image
    qint64 startMs = 0; // timestamps, milliseconds since the epoch; 0 = not set
    qint64 endMs = 0;
    QList<Button> buttons;
};
