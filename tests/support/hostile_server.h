#pragma once

// What the hostile-server tables of every server kind share: the broken answers, the loopback
// server that sends them to one request path, and how a row's outcome is judged. Each table
// lists the requests of its kind with a good answer to each and the state holder that sends
// it; every fault below is made from that good answer.
#include "model/remote_file.h"
#include "service/http/http_client.h"
#include "service/storage/app_folders.h"
#include "service/storage/server_storage.h"
#include "test_http_server.h"
#include "test_session.h"

#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class ArtworkRepository;
class AuthAPI;
class DownloadRepository;
class Preferences;
class ServerKindStore;
class SettingsRepository;

namespace hostile {

using Reply = TestHttpServer::Reply;

enum class Fault {
    WrongTypes,
    MissingMembers,
    SwappedContainer,
    NotJson,
    InvalidUtf8,
    Empty200,
    Huge100MB,
    Announced100MB,
    Nested100k,
    RedirectLoop,
    Status401,
    Status403,
    Status404,
    Status500,
    Status503,
    DroppedHalfway,
    NeverAnswers,
};

struct FaultName {
    Fault fault;
    const char* name;
};
// Every fault, in the order of the tables' columns.
const QList<FaultName>& faults();

// A fault of the answer's content (the JSON faults and what cannot be parsed), as against one
// of the transport or the status.
bool isDataFault(Fault f);

// The JSON faults: every string turned into a number; every object emptied; an object wrapped
// in an array, or an array's first element alone.
nlohmann::json retyped(const nlohmann::json& j);
nlohmann::json emptied(const nlohmann::json& j);
nlohmann::json swapped(const nlohmann::json& j);

// Where a JSON fault is made: by default `change` is applied to the whole good answer; a kind
// whose answers wrap their content in an envelope applies it inside, so that the content is
// what breaks.
using JsonChange = std::function<nlohmann::json(const nlohmann::json&)>;
using JsonFaultPlace = std::function<nlohmann::json(const nlohmann::json& good, const JsonChange& change)>;

// The fault made from `good` (its "NAME" is where the invalid UTF-8 goes), answered with
// `successStatus` where the fault keeps a success. `selfUrl` is the request's own address (the
// redirect loop sends the client there again).
Reply faultReply(Fault fault, const QByteArray& good, int successStatus, const QString& selfUrl,
                 const JsonFaultPlace& place = {});

// Words the failure's message must hold for a fault of the transport or the status (empty for
// a data fault: the reader's own words).
QString failurePhrase(Fault fault);

// A small JPEG cover.
QByteArray jpeg();

// Every file below `root` (hidden ones too), as paths relative to it.
QStringList filesBelow(const QString& root);

// How a row ended: the state holder's state name, the failure's text (empty on success), and
// what a success holds written out, so that two runs can be compared.
struct Outcome {
    QString kind;
    QString message;
    bool success = false;
    QString detail;
};

// The outcome of a state holder whose states include `Success` and `Error` (with a message).
template <typename Success, typename Error, typename Cubit>
Outcome outcomeOf(const Cubit& cubit)
{
    Outcome out{cubit.kind(), {}, cubit.template is<Success>()};
    if (const auto* error = cubit.template as<Error>()) out.message = error->message;
    return out;
}

// How a row must end: with success, or with an error whose message holds `phrase` (empty: any
// message).
struct Expected {
    bool success = false;
    QString phrase;
};

// Checks the outcome against the expectation (QVERIFY: the caller stops when the test failed).
// Any error must be the error state of a holder (or a library edit's loaded tree, unchanged),
// with a message that explains.
void verifyOutcome(const Outcome& out, const Expected& expected);

// One line of the table of outcomes, for the reliability notes; printed all at the end.
QString reportLine(const QString& request, const QString& fault, const Outcome& out, qint64 ms);
void printReport(const QStringList& lines);

// A loopback server whose one broken answer goes to the request path under test (any method)
// while `armed`; every other request is answered by `otherwise` (404 without it). The support
// folder is a fresh one in `dir`.
struct Rig {
    using Otherwise = std::function<std::optional<Reply>(const TestHttpServer::Request&)>;

    QTemporaryDir dir;
    TestHttpServer server;
    HttpClient http;
    TestSession session;
    bool armed = true; // whether the fault answers yet
    AppFolders folders{supportPath()};
    // The server's files lie in the support folder, in this server's and user's own folder.
    ServerStorage storage{folders, session, [this] { return server.baseUrl(); }};

    bool start(const QString& faultPath, const std::function<Reply(const QString& baseUrl)>& fault,
               Otherwise otherwise);
    QString supportPath() const { return dir.filePath(QStringLiteral("support")); }
};

// The state holders that several kinds share, each run once against the rig.
//
// A log-in through `api` with the preferences at `prefsPath` (the server address already stored):
// after a failure no record, no token and no session are kept, and the preferences file never
// holds `secrets`.
Outcome logIn(Rig& rig, Preferences& prefs, const QString& prefsPath, const SettingsRepository& settings, AuthAPI& api,
              const ServerKindStore* kinds, const QStringList& secrets);
// A song file through the download holder: a failure leaves no file under the support folder.
Outcome songDownload(DownloadRepository& repository, const ServerStorage& storage, const RemoteFilePtr& file);
// A cover through the artwork holder: a failure leaves nothing on disk and nothing cached.
Outcome artwork(ArtworkRepository& repository, const QString& coverId);

} // namespace hostile
