#pragma once

#include "service/plays/play_destination.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

class HttpClient;
class ServerKindStore;
class SessionSource;
class SettingsRepository;

// Plays reported to a Subsonic-compatible home server with its "scrobble" method: a song's
// start as "submission=false", a counted play as "submission=true" with the time it started
// (milliseconds since the epoch), several pending plays at once as repeated "id" and "time".
// Only for that kind of server, with a user logged in and "Report plays to the server" on (the
// default). A song the server does not know (error 70) is dropped with a log line; its
// neighbours go on.
class SubsonicPlays : public PlayDestination {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
public:
    static constexpr const char* kReportPlays = "report_plays";
    static constexpr int kBatch = 50;
    static constexpr int kUnknownId = 70;

    SubsonicPlays(HttpClient& http, const ServerKindStore& kinds, const SessionSource& session,
                  SettingsRepository& settings, PendingPlays::Location location, Delays delays = {},
                  QObject* parent = nullptr);
    static SubsonicPlays* create(QQmlEngine*, QJSEngine*);

    // The current server is of the Subsonic kind: the setting applies to it.
    bool shown() const;
    bool enabled() const;
    Q_INVOKABLE void setEnabled(bool on);

Q_SIGNALS:
    void shownChanged();
    void enabledChanged();

protected:
    bool active() const override;
    int batchSize() const override { return kBatch; }
    QCoro::Task<> sendNowPlaying(Play play) override;
    QCoro::Task<Outcome> sendPlays(QList<Play> plays) override;

private:
    HttpClient& m_http;
    const ServerKindStore& m_kinds;
    const SessionSource& m_session;
    SettingsRepository& m_settings;
};
