/*
 * Supplies the sending side of PlayDestination for a Subsonic server: when it is active, and how
 * starts and batches become "scrobble" calls. The base class drives sendPlays() and removes plays
 * from the pending file according to the Outcome returned here. An unknown song fails a whole
 * batch without being named, so such a batch is worked off from its front with single plays.
 */
#include "service/plays/subsonic_plays.h"

#include "app_context.h"
#include "service/api/session_source.h"
#include "service/api/status/server_kind.h"
#include "service/api/subsonic/subsonic_protocol.h"
#include "service/preferences/settings_repository.h"
#include "util/logging.h"

#include <QPointer>

SubsonicPlays::SubsonicPlays(HttpClient& http, const ServerKindStore& kinds, const SessionSource& session,
                             SettingsRepository& settings, PendingPlays::Location location, Delays delays,
                             QObject* parent)
    : PlayDestination(std::move(location), delays, parent), m_http(http), m_kinds(kinds), m_session(session),
      m_settings(settings)
{
    connect(&kinds, &ServerKindStore::changed, this, [this] {
        Q_EMIT shownChanged();
        Q_EMIT changed();
    });
}

SubsonicPlays* SubsonicPlays::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().subsonicPlays);
}

bool SubsonicPlays::shown() const { return m_kinds.kind() == ServerKind::Subsonic; }

// Reporting counts as on until a value has been stored.
bool SubsonicPlays::enabled() const { return m_settings.prefs().getBool(QLatin1String(kReportPlays)).value_or(true); }

void SubsonicPlays::setEnabled(bool on)
{
    m_settings.prefs().setBool(QLatin1String(kReportPlays), on); // in memory at once
    Q_EMIT enabledChanged();
    // Plays left in the file from before are sent now, without waiting for the next counted one.
    if (on) flush();
}

// keeps() is not overridden and follows this too: a play counted while reporting is off or nobody
// is logged in is not stored, while those already in the file stay there.
bool SubsonicPlays::active() const { return shown() && enabled() && m_session.loggedInUserId().has_value(); }

QCoro::Task<> SubsonicPlays::sendNowPlaying(Play play)
{
    const HttpQuery parameters{{QStringLiteral("id"), play.songId},
                               {QStringLiteral("submission"), QStringLiteral("false")}};
    const QString method = QStringLiteral("scrobble");
    const auto answer = co_await subsonic::call(m_http, m_kinds, method, parameters);
    // A failure is only logged, since the start of a song is not repeated.
    if (const auto* failure = std::get_if<subsonic::Failure>(&answer))
        qCDebug(lcPlays) << "the server was not told of" << play.songId << "playing:" << failure->message;
}

QCoro::Task<PlayDestination::Outcome> SubsonicPlays::sendPlays(QList<Play> plays)
{
    HttpQuery parameters;
    // Each id is followed at once by its own time, so the two repeated lists stay in step.
    for (const Play& play : plays) {
        parameters.append({QStringLiteral("id"), play.songId});
        parameters.append({QStringLiteral("time"), QString::number(play.startedAtMs)});
    }
    parameters.append({QStringLiteral("submission"), QStringLiteral("true")});
    QPointer<SubsonicPlays> self(this);
    const QString method = QStringLiteral("scrobble");
    const auto answer = co_await subsonic::call(m_http, m_kinds, method, parameters);
    Outcome out;
    const auto* failure = std::get_if<subsonic::Failure>(&answer);
    if (!failure) {
        out.taken = int(plays.size());
        co_return out;
    }
    // With any other error nothing is reported as taken or refused, so the base class keeps the
    // whole batch and tries later.
    if (failure->code != kUnknownId) {
        out.error = failure->message;
        co_return out;
    }
    // Say the third of 50 plays is unknown. The first is sent alone and taken, and the base class
    // then sends a new batch from the second on; that fails too, and the second goes alone. The
    // next round ends with the third refused, after which the rest can go together. The inner call
    // has a single play, so it cannot split again.
    if (plays.size() > 1 && self) {
        // One of them is unknown to the server: the first alone tells whether it is that one.
        co_return co_await sendPlays(plays.mid(0, 1));
    }
    qCWarning(lcPlays) << "the server does not know the song" << plays.first().songId << "; its play of"
                       << plays.first().startedAtMs << "is dropped";
    // One refused play lets the base class take it off the file; otherwise it would block the
    // plays behind it.
    out.refused = 1;
    co_return out;
}
