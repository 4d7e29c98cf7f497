/*
 * Turns a good server answer into a broken one, serves it at one path and reduces what the program
 * makes of it to an Outcome. Rig::start comes first: it starts the server, points the HTTP client
 * at it and installs the reply, which faultReply can build. Then logIn, songDownload or artwork
 * runs a cubit to its end and records its final kind and message. verifyOutcome checks that
 * record, and failurePhrase supplies wording it can look for.
 */
#include "hostile_server.h"

#include "app_context.h"
#include "service/api/artwork/artwork_cubit.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/api/auth/auth_cubit.h"
#include "service/api/auth/auth_repository.h"
#include "service/api/auth/keychain_credential_store.h"
#include "service/api/auth/session_request_rule.h"
#include "service/api/download/download_cubit.h"
#include "service/api/download/download_repository.h"
#include "service/api/download/download_service.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QUuid>

namespace hostile {

const QList<FaultName>& faults()
{
    static const QList<FaultName> list{
        {Fault::WrongTypes, "wrong JSON types"},
        {Fault::MissingMembers, "missing members"},
        {Fault::SwappedContainer, "array for object and back"},
        {Fault::NotJson, "not JSON"},
        {Fault::InvalidUtf8, "invalid UTF-8"},
        {Fault::Empty200, "empty 200"},
        {Fault::Huge100MB, "100 MB streamed"},
        {Fault::Announced100MB, "100 MB announced"},
        {Fault::Nested100k, "nested 100000 deep"},
        {Fault::RedirectLoop, "301 loop"},
        {Fault::Status401, "401"},
        {Fault::Status403, "403"},
        {Fault::Status404, "404"},
        {Fault::Status500, "500"},
        {Fault::Status503, "503"},
        {Fault::DroppedHalfway, "dropped halfway"},
        {Fault::NeverAnswers, "never answers"},
    };
    return list;
}

// True for the faults whose bytes arrive whole under the success status but can't be read as the
// expected data. An empty body and the oversized ones are not counted here.
bool isDataFault(Fault f)
{
    return f == Fault::WrongTypes || f == Fault::MissingMembers || f == Fault::SwappedContainer ||
        f == Fault::NotJson || f == Fault::InvalidUtf8 || f == Fault::Nested100k;
}

// Replaces strings at every depth with the number 7 and keeps keys, numbers, booleans and nulls.
// {"id":"a","n":[1,"b"]} becomes {"id":7,"n":[1,7]}.
nlohmann::json retyped(const nlohmann::json& j)
{
    if (j.is_string()) return 7;
    nlohmann::json out = j;
    if (j.is_structured())
        for (auto it = out.begin(); it != out.end(); ++it) *it = retyped(*it);
    return out;
}

// Objects lose their members, but arrays keep their length, so a list still has entries to read:
// [{"a":1},{"b":2}] becomes [{},{}]. Scalars stay as they are.
nlohmann::json emptied(const nlohmann::json& j)
{
    if (j.is_object()) return nlohmann::json::object();
    nlohmann::json out = j;
    if (j.is_array())
        for (auto& element : out) element = emptied(element);
    return out;
}

// Changes the outermost level only: [x,y] becomes x, [] becomes {}, and anything that is not an
// array is wrapped in one.
nlohmann::json swapped(const nlohmann::json& j)
{
    if (j.is_array()) return j.empty() ? nlohmann::json::object() : j.at(0);
    return nlohmann::json::array({j});
}

namespace {
// A failure must leave nothing below the support folder.
void noteLeftFiles(Outcome& out)
{
    // The note makes the kind differ from the names verifyOutcome accepts, so a leftover file
    // fails the test and is named in its message.
    if (!out.success && !filesBelow(appSupportPath()).isEmpty())
        out.kind += QStringLiteral(" leaving ") + filesBelow(appSupportPath()).join(QLatin1Char(','));
}

QByteArray dump(const nlohmann::json& j) { return QByteArray::fromStdString(j.dump()); }
} // namespace

Reply faultReply(Fault fault, const QByteArray& good, int successStatus, const QString& selfUrl,
                 const JsonFaultPlace& place)
{
    // Applies a change to the whole document, or through place to the part it picks. The body in
    // good has to be valid JSON here, since parse throws otherwise.
    const auto changed = [&](const JsonChange& change) {
        const nlohmann::json j = nlohmann::json::parse(good.toStdString());
        return Reply::json(dump(place ? place(j, change) : change(j)), successStatus);
    };
    const QByteArray refusal = R"({"message":"the server says no"})";
    switch (fault) {
    case Fault::WrongTypes: return changed(retyped);
    case Fault::MissingMembers: return changed(emptied);
    case Fault::SwappedContainer: return changed(swapped);
    case Fault::NotJson: return Reply::text("<html><body>Service temporarily down</body></html>", successStatus);
    case Fault::InvalidUtf8: {
        QByteArray body = good;
        // Relies on good containing the text NAME. In the replacement, c3 opens a two-byte
        // sequence that 28 can't continue, and ff and fe occur nowhere in UTF-8.
        return Reply::json(body.replace("NAME", "\xc3\x28\xff\xfe"), successStatus);
    }
    case Fault::Empty200: return Reply::empty(successStatus);
    case Fault::Huge100MB:
    case Fault::Announced100MB: {
        Reply r = Reply::json("[1,2,3,4,5,6,7,8,9,0] ", successStatus);
        // The body is 22 bytes, so the count is 104857600 / 22 = 4766254, which makes 12 bytes
        // less than 100 MiB. The two huge faults differ only in noLength.
        r.repeat = 100LL * 1024 * 1024 / r.body.size();
        r.noLength = fault == Fault::Huge100MB;
        return r;
    }
    // The brackets balance, so this is well-formed JSON of 200000 bytes; only its depth is
    // hostile.
    case Fault::Nested100k: return Reply::json(QByteArray(100000, '[') + QByteArray(100000, ']'), successStatus);
    case Fault::RedirectLoop: {
        Reply r = Reply::empty(301);
        // The caller passes the address of the faulted path itself as selfUrl, so following the
        // redirect leads to the same 301 again.
        r.headers.append({"Location", selfUrl.toUtf8()});
        return r;
    }
    case Fault::Status401: return Reply::json(refusal, 401);
    case Fault::Status403: return Reply::json(refusal, 403);
    case Fault::Status404: return Reply::json(refusal, 404);
    case Fault::Status500: return Reply::json(refusal, 500);
    case Fault::Status503: return Reply::json(refusal, 503);
    case Fault::DroppedHalfway: {
        Reply r = Reply::json(good, successStatus);
        // Rounded down: a body of 101 bytes gives 50.
        r.dropAfter = good.size() / 2;
        return r;
    }
    case Fault::NeverAnswers: {
        Reply r;
        r.neverAnswer = true;
        return r;
    }
    }
    return {};
}

QString failurePhrase(Fault fault)
{
    switch (fault) {
    case Fault::Huge100MB:
    case Fault::Announced100MB: return QStringLiteral("too large");
    case Fault::Status401: return QStringLiteral("status 401 (client error)");
    case Fault::Status403: return QStringLiteral("status 403 (client error)");
    case Fault::Status404: return QStringLiteral("status 404 (client error)");
    case Fault::Status500: return QStringLiteral("status 500 (server error)");
    case Fault::Status503: return QStringLiteral("status 503 (server error)");
    case Fault::NeverAnswers: return QStringLiteral("timed out");
    case Fault::DroppedHalfway: return QStringLiteral("closed");
    case Fault::RedirectLoop: return QStringLiteral("redirected the request too many times");
    // An empty phrase makes verifyOutcome skip the wording check; the data faults and the empty
    // 200 end up here.
    default: return QString();
    }
}

QByteArray jpeg()
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x60, 0xC0));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return out;
}

QStringList filesBelow(const QString& root)
{
    QStringList out;
    // Hidden and system files are included so that dot-named temporaries show up too. Cutting off
    // the root keeps the slash: /tmp/a/x/y below /tmp/a is listed as /x/y.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next().mid(root.size());
    out.sort();
    return out;
}

// A failed check returns from this function only, so a caller that must stop has to ask QTest
// whether the test has failed.
void verifyOutcome(const Outcome& out, const Expected& expected)
{
    static const QStringList errorKinds{"AuthError",     "ServerStatusError", "PlaylistsError",   "PlaylistsLoaded",
                                        "PlaylistError", "SearchError",       "RequestsFailure",  "DownloadError",
                                        "ArtworkError",  "BrowseError",       "CatalogueRefused", "PlaysPending"};
    // Such a kind means the cubit stopped in an intermediate state instead of settling.
    QVERIFY2(!out.kind.contains(QLatin1String("Loading")) && !out.kind.contains(QLatin1String("Submitting")),
             qPrintable(out.kind));
    if (expected.success) {
        QVERIFY2(out.success, qPrintable(out.kind + ": " + out.message));
        return;
    }
    QVERIFY2(!out.success, qPrintable(out.kind));
    // The match is exact, so notes appended to the kind by songDownload or artwork fail here.
    QVERIFY2(errorKinds.contains(out.kind), qPrintable(out.kind));
    QVERIFY2(!out.message.isEmpty() && out.message != QLatin1String("Exception"), qPrintable(out.message));
    QVERIFY2(!out.message.contains(QLatin1String("status 2")), qPrintable(out.message)); // a success is no reason
    if (!expected.phrase.isEmpty())
        QVERIFY2(out.message.contains(expected.phrase, Qt::CaseInsensitive),
                 qPrintable(out.message + QStringLiteral(" (expected: ") + expected.phrase + ')'));
}

QString reportLine(const QString& request, const QString& fault, const Outcome& out, qint64 ms)
{
    // A bar in the message would open another table column, so it becomes a slash.
    return QStringLiteral("| %1 | %2 | %3 | %4 | %5 ms |")
        .arg(request, fault, out.kind, out.message.left(160).replace(QLatin1Char('|'), QLatin1Char('/')))
        .arg(ms);
}

bool Rig::start(const QString& faultPath, const std::function<Reply(const QString& baseUrl)>& fault,
                Otherwise otherwise)
{
    session.userId = QStringLiteral("u1");
    AppContext::get().appSupportPath = supportPath();
    if (!server.start() || !http.setBaseUrl(server.baseUrl())) return false;
    // Built once, after the server has started, because the base URL handed to fault is known only
    // then.
    const Reply reply = fault(server.baseUrl());
    // Short time-outs where the server is silent; elsewhere long enough for a loaded machine
    // never to make a slow answer a silent one.
    HttpClient::Limits limits;
    limits.requestTimeoutMs = reply.neverAnswer ? 250 : 10000;
    limits.downloadStallMs = limits.requestTimeoutMs;
    http.setLimits(limits);
    server.setHandler([this, faultPath, reply, otherwise](const TestHttpServer::Request& r) {
        // The armed flag is read on each request, so clearing it lets the same path fall through
        // to otherwise, and then to the 404.
        if (r.path == faultPath && armed) return reply;
        if (otherwise)
            if (auto answer = otherwise(r)) return *answer;
        return Reply::json(R"({"message":"unexpected"})", 404);
    });
    return QDir().mkpath(supportPath());
}

void printReport(const QStringList& lines)
{
    for (const QString& line : lines) qInfo().noquote() << line;
}

Outcome logIn(Rig& rig, Preferences& prefs, const QString& prefsPath, const SettingsRepository& settings, AuthAPI& api,
              const ServerKindStore* kinds, const QStringList& secrets)
{
    // A fresh name for each call keeps one log-in from finding a token stored by another.
    const QString service = QStringLiteral("corvane-hostile-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeychainCredentialStore store(service);
    AuthRepository repository(api, prefs, store);
    // Set before the log-in so that its requests pass through the rule. The rule is given the
    // local repository, so it is cleared again before returning.
    rig.http.setRequestRule(sessionRequestRule(settings, repository, kinds));
    AuthCubit cubit(repository);
    await(cubit.loginTask(QStringLiteral("alice"), QStringLiteral("pw-hostile")));

    Outcome out{cubit.kind(), {}, cubit.is<AuthAuthenticated>()};
    if (const auto* error = cubit.as<AuthError>()) out.message = error->message;
    // QVERIFY and QCOMPARE leave with a plain return, which a function returning an Outcome can't
    // do; the lambda gives them a void one.
    if (!out.success) {
        // Nothing of the failed log-in is kept: no record, no token, no session.
        [&] {
            QVERIFY(!repository.isLoggedIn());
            QVERIFY(!prefs.contains(QStringLiteral("logged_in_user")));
            QCOMPARE(await(store.read(QStringLiteral("session-token"))).status, CredentialStore::Status::NotFound);
        }();
    }
    QFile file(prefsPath);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        // qFail records the failure without returning, so the clean-up below still runs.
        for (const QString& secret : secrets)
            if (text.contains(secret.toUtf8())) QTest::qFail("a secret is in the preferences file", __FILE__, __LINE__);
    }
    // Comes after the check that a failed log-in stored no token, which it would otherwise mask.
    await(store.remove(QStringLiteral("session-token")));
    rig.http.setRequestRule({});
    return out;
}

Outcome songDownload(DownloadRepository& repository, const ServerStorage& storage, const RemoteFilePtr& file)
{
    DownloadService service(repository, storage);
    DownloadCubit cubit(service);
    await(cubit.downloadAndPrepareFileTask(file));
    Outcome out = outcomeOf<DownloadLoaded, DownloadError>(cubit);
    noteLeftFiles(out);
    return out;
}

Outcome artwork(ArtworkRepository& repository, const QString& coverId)
{
    ArtworkCubit cubit(repository);
    await(cubit.loadImageTask(coverId));
    Outcome out = outcomeOf<ArtworkVisible, ArtworkError>(cubit);
    noteLeftFiles(out);
    // A failed cover must not stay in the cache; the added word makes verifyOutcome reject the
    // kind.
    if (!out.success && repository.cached(coverId)) out.kind += QStringLiteral(" cached");
    return out;
}

} // namespace hostile
