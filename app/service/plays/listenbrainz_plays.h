#pragma once

#include "service/http/http_client.h"
#include "service/plays/play_destination.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

class CredentialStore;
class Preferences;

// Plays reported to ListenBrainz (or a server of one's own that speaks its API) with the
// user's token: a song's start as "playing_now", a counted play as "single", several pending
// plays as "import". Off until a token is given; the token is checked first and then kept in
// the secret store only. The service's limits are respected: when it says no requests are left,
// or answers 429, nothing is sent until the time it names; a refused token stops everything
// (the plays stay pending) until a new one is given.
class ListenBrainzPlays : public PlayDestination {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY statusChanged)
    Q_PROPERTY(QString address READ address NOTIFY statusChanged)
    Q_PROPERTY(QString message READ message NOTIFY statusChanged)
public:
    enum class Status {
        Off, // no token
        Checking, // a token is being checked
        On, // plays are sent as `userName`
        Refused, // the service refused the token; `message` says why
    };
    Q_ENUM(Status)

    static constexpr const char* kAddress = "listenbrainz_address";
    static constexpr const char* kUserName = "listenbrainz_user";
    static constexpr const char* kDefaultAddress = "https://api.listenbrainz.org";
    static constexpr const char* kTokenKey = "listenbrainz_token"; // in the secret store
    static constexpr int kBatch = 100;

    // `http`: a client of its own, with no request rule (the home server's session never
    // travels to this service).
    ListenBrainzPlays(HttpClient& http, CredentialStore& secrets, Preferences& prefs, PendingPlays::Location location,
                      Delays delays = {}, QObject* parent = nullptr);
    static ListenBrainzPlays* create(QQmlEngine*, QJSEngine*);

    Status status() const { return m_status; }
    QString userName() const;
    QString address() const;
    QString message() const { return m_message; }

    // Reads the kept token; then sends what is pending.
    QCoro::Task<> load();
    // Checks the token with the service at `address` (empty: the default address) and, when
    // it is valid, keeps it and starts sending.
    QCoro::Task<> useToken(QString token, QString address);
    // Forgets the token: nothing more is sent.
    QCoro::Task<> forget();

    Q_INVOKABLE QCoro::QmlTask connectAccount(const QString& token, const QString& address)
    {
        return useToken(token, address);
    }
    Q_INVOKABLE QCoro::QmlTask disconnectAccount() { return forget(); }

    // The listens JSON of a submission.
    static nlohmann::ordered_json listensBody(const QString& listenType, const QList<Play>& plays);

Q_SIGNALS:
    void statusChanged();

protected:
    bool active() const override { return m_status == Status::On && !m_token.isEmpty(); }
    // A refused token keeps the plays until a new one is given.
    bool keeps() const override { return !m_token.isEmpty(); }
    int batchSize() const override { return kBatch; }
    QCoro::Task<> sendNowPlaying(Play play) override;
    QCoro::Task<Outcome> sendPlays(QList<Play> plays) override;

private:
    void setStatus(Status status, const QString& message = {});
    // What the kept token makes the status when nothing is being checked.
    Status settled() const { return m_token.isEmpty() ? Status::Off : m_refused ? Status::Refused : Status::On; }
    QCoro::Task<HttpResult> submit(const QString& listenType, const QList<Play>& plays);

    HttpClient& m_http;
    CredentialStore& m_secrets;
    Preferences& m_prefs;
    QString m_token; // in memory only; never logged
    Status m_status = Status::Off;
    bool m_refused = false; // the service refused the kept token
    QString m_message;
    quint64 m_command = 0; // the last command given wins over a check still on its way
};
