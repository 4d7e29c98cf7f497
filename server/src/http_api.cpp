/*
 * Maps HTTP routes onto the account, mail, library and catalogue objects and turns their results
 * into JSON or file responses. install() registers everything, with the test routes added only
 * when test_ is set. Handlers wrapped in guarded() report refusals by throwing ApiError, so
 * helpers such as parseBody(), authenticated() and pathOwner() can end a request from any depth.
 * Song files do not pass through memory whole: sendSongFile() hands httplib a callback that reads
 * them block by block after the handler has returned.
 */
#include "http_api.h"

#include "api_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace corvane::server {

namespace {

using httplib::Request;
using httplib::Response;

constexpr const char* kJsonType = "application/json";
// The user part of every library path; the rest of the pattern follows it.
constexpr const char* kUserPath = R"(/api/users/([^/]+))";

void sendJson(Response& res, int status, const Json& body)
{
    res.status = status;
    // dump() throws on text that is not valid UTF-8; inside guarded() that becomes a 500.
    res.set_content(body.dump(), kJsonType);
}

void sendError(Response& res, int status, const std::string& message)
{
    sendJson(res, status, Json{{"message", message}});
}

Json parseBody(const Request& req)
{
    // With exceptions off, a syntax error yields a discarded value, so broken JSON and valid JSON
    // of another kind, such as [1], get the same refusal.
    Json body = Json::parse(req.body, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded() || !body.is_object()) throw badRequest("The body is not a JSON object");
    return body;
}

std::string requiredText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) throw badRequest(std::string("\"") + key + "\" must be a string");
    return it->get<std::string>();
}

std::optional<std::string> optionalText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    // A missing key and an explicit null both mean "not given"; a value of another type is still
    // refused.
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw badRequest(std::string("\"") + key + "\" must be a string");
    return it->get<std::string>();
}

// Runs a handler, turning refusals into their status and anything unexpected into 500.
template <typename Fn>
httplib::Server::Handler guarded(Fn fn)
{
    // The handler is copied into the returned lambda, which lives as long as the route does. An
    // ApiError's text goes to the client, while other exceptions' text goes only to stderr.
    return [fn](const Request& req, Response& res) {
        try {
            fn(req, res);
        } catch (const ApiError& error) {
            sendError(res, error.status(), error.what());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "corvane-demo-server: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                         error.what());
            sendError(res, 500, "Internal server error");
        }
    };
}

// An open song file, read in large blocks straight into the socket.
class FileStream {
public:
    // Opening may fail without an exception, so callers must ask isOpen() before they send.
    explicit FileStream(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) { }
    ~FileStream()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }

    // Sends up to `length` bytes from `offset`; false when reading or sending failed.
    bool send(size_t offset, size_t length, httplib::DataSink& sink)
    {
        // One call sends at most the buffer's 1 MiB; httplib calls again with a higher offset
        // until the length is reached.
        const size_t count = std::min(length, buffer_.size());
        const ssize_t got = ::pread(fd_, buffer_.data(), count, static_cast<off_t>(offset));
        // Zero means the end of the file, which comes early if the file has shrunk since its size
        // was taken. That counts as failure, since the promised bytes cannot follow.
        if (got <= 0) return false;
        return sink.write(buffer_.data(), static_cast<size_t>(got));
    }

private:
    int fd_;
    // Braces around the size would make a vector of one element. The buffer is kept for the whole
    // download rather than allocated for each block.
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
};

// Checks the requested byte range against the file size and cuts its end to the file.
// httplib 0.11 checks only the syntax, so a range past the end would announce a wrong length, and its
// multipart answer to several ranges is malformed: several ranges get the whole file (as HTTP allows).
// The ranges are parsed into the server's own, non-const Request, which makes the edit sound.
bool fitRangesToSize(httplib::Ranges& ranges, size_t size)
{
    // An empty list means no range was asked for, so httplib sends the whole file.
    if (ranges.size() > 1) ranges.clear();
    // Signed, so that an empty file gives -1 and any range with a start is then refused.
    const auto last = static_cast<ssize_t>(size) - 1;
    for (auto& [first, end] : ranges) {
        if (first == -1) { // the last `end` bytes
            if (end <= 0 || size == 0) return false;
        } else {
            // An `end` of -1 is an open range such as "500-". For 1000 bytes, "1000-" is refused,
            // as the last byte is 999, and "900-1500" becomes 900 to 999.
            if (first > last || (end != -1 && end < first)) return false;
            if (end > last) end = last;
        }
    }
    return true;
}

} // namespace

void HttpApi::install(httplib::Server& server)
{
    // httplib also calls this for errors that a handler has already answered; testing for an empty
    // body keeps their message.
    server.set_error_handler([](const Request&, Response& res) {
        // 416 keeps its empty body: httplib would cut a body to the refused range.
        if (res.body.empty() && res.status != 416)
            sendError(res, res.status, res.status == 404 ? "Not found" : "Request failed");
    });
    if (test_) installTestRoutes(server);
    installAccountRoutes(server);
    installLibraryRoutes(server);
    installCatalogueRoutes(server);
}

void HttpApi::installAccountRoutes(httplib::Server& server)
{
    // Logging in needs no token, since it is what hands one out.
    server.Post(
        "/api/users/login", guarded([this](const Request& req, Response& res) {
            const Json body = parseBody(req);
            const auto session = accounts_.logIn(requiredText(body, "username"), requiredText(body, "password"));
            if (!session) throw ApiError(401, "Invalid username or password");
            sendJson(
                res, 200,
                Json{{"id", session->user.idText()}, {"username", session->user.username}, {"token", session->token}});
        }));

    server.Get("/api/info", guarded([this](const Request&, Response& res) { sendJson(res, 200, info_.toJson()); }));

    server.Post("/api/mails", guarded([this](const Request& req, Response& res) {
                    // Checked before the body is parsed, so a caller without a session gets 401
                    // even when the body is malformed. The sender's id comes from the session, not
                    // from the request.
                    const User user = authenticated(req);
                    const Json body = parseBody(req);
                    const int64_t id =
                        mails_.submit(user.id, requiredText(body, "category"), requiredText(body, "message"));
                    sendJson(res, 201, Json{{"id", std::to_string(id)}});
                }));
}

User HttpApi::authenticated(const Request& req)
{
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view kScheme = "Bearer ";
    // The strict comparison refuses a header that holds the scheme but no token. The scheme is
    // matched exactly, including its case and the space.
    if (header.size() > kScheme.size() && header.starts_with(kScheme)) {
        if (auto user = accounts_.userForToken(std::string_view(header).substr(kScheme.size()))) return *user;
    }
    throw ApiError(401, "Not logged in or the session token is unknown");
}

// Every library route goes through here. It needs a pattern that begins with kUserPath, whose
// group is matches[1]; ids within the library therefore start at matches[2].
User HttpApi::pathOwner(const Request& req)
{
    // Comes first, so a missing session is a 401 and only a logged-in user can get the 403.
    User user = authenticated(req);
    if (req.matches[1].str() != user.idText()) throw ApiError(403, "This library belongs to another user");
    return user;
}

void HttpApi::installLibraryRoutes(httplib::Server& server)
{
    const std::string user = kUserPath;

    server.Get(user + "/folders", guarded([this](const Request& req, Response& res) {
                   sendJson(res, 200, library_.tree(pathOwner(req).id));
               }));
    server.Get(user + "/playlists/([^/]+)", guarded([this](const Request& req, Response& res) {
                   sendJson(res, 200, library_.playlist(pathOwner(req).id, req.matches[2]));
               }));

    // Folders and playlists get the same four routes: create, rename, move and delete. `kind` is
    // captured by value because the handlers outlive the loop.
    for (const ItemKind kind : {ItemKind::Folder, ItemKind::Playlist}) {
        const std::string items = user + (kind == ItemKind::Folder ? "/folders" : "/playlists");
        server.Post(items, guarded([this, kind](const Request& req, Response& res) {
                        // A statement of its own, because the order in which function arguments
                        // are evaluated is not fixed: written inside the call below, a bad body
                        // could be reported before a missing session.
                        const User owner = pathOwner(req);
                        const Json body = parseBody(req);
                        // The client chooses the new item's id. The parent folder may be left out
                        // here, whereas a move must name one.
                        sendJson(res, 201,
                                 library_.create(kind, owner.id, requiredText(body, "id"), requiredText(body, "name"),
                                                 optionalText(body, "parent_folder_id")));
                    }));
        server.Patch(items + "/([^/]+)/rename", guarded([this, kind](const Request& req, Response& res) {
                         const User owner = pathOwner(req);
                         sendJson(
                             res, 200,
                             library_.rename(kind, owner.id, req.matches[2], requiredText(parseBody(req), "name")));
                     }));
        server.Patch(items + "/([^/]+)/move", guarded([this, kind](const Request& req, Response& res) {
                         const User owner = pathOwner(req);
                         sendJson(res, 200,
                                  library_.move(kind, owner.id, req.matches[2],
                                                requiredText(parseBody(req), "parent_folder_id")));
                     }));
        server.Delete(items + "/([^/]+)", guarded([this, kind](const Request& req, Response& res) {
                          library_.remove(kind, pathOwner(req).id, req.matches[2]);
                          res.status = 204;
                      }));
    }

    server.Post(user + "/playlists/([^/]+)/songs", guarded([this](const Request& req, Response& res) {
                    const User owner = pathOwner(req);
                    sendJson(res, 200,
                             library_.addSong(owner.id, req.matches[2], requiredText(parseBody(req), "song_id")));
                }));
    server.Delete(user + "/playlists/([^/]+)/songs/([^/]+)", guarded([this](const Request& req, Response& res) {
                      library_.removeSong(pathOwner(req).id, req.matches[2], req.matches[3]);
                      res.status = 204;
                  }));
}

void HttpApi::installCatalogueRoutes(httplib::Server& server)
{
    server.Get("/api/songs/search", guarded([this](const Request& req, Response& res) {
                   // Called for its exception alone; the catalogue is the same for all users, so
                   // the returned user is not needed.
                   authenticated(req);
                   // Without a "q" parameter this passes an empty string, which finds nothing and
                   // gives an empty array.
                   sendJson(res, 200, catalogue_.search(req.get_param_value("q")));
               }));

    server.Get("/api/songs/download/([^/]+)", guarded([this](const Request& req, Response& res) {
                   authenticated(req);
                   sendSongFile(req, res);
               }));

    server.Get("/api/images/covers/([^/]+)/(hq|lq)", guarded([this](const Request& req, Response& res) {
                   authenticated(req);
                   const auto path = catalogue_.cover(req.matches[1].str(), req.matches[2] == "hq");
                   std::ifstream in;
                   if (path) in.open(*path, std::ios::binary);
                   // The stream stays closed for a malformed id, an album without a cover and a
                   // file that cannot be opened, so all three end in the same 404.
                   if (!in.is_open()) throw notFound("This album has no cover");
                   res.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "image/jpeg");
                   // Lets clients keep a cover for a day, 86400 seconds.
                   res.set_header("Cache-Control", "max-age=86400");
               }));
}

// Expects the file id in matches[1] and a caller that has already checked the session.
void HttpApi::sendSongFile(const Request& req, Response& res)
{
    const auto file = catalogue_.file(req.matches[1].str());
    if (!file) throw notFound("Song file not found");
    // httplib runs the content callbacks after this function has returned. Their shared pointer
    // keeps the descriptor open until then, and a single FileStream means it is closed only once.
    auto stream = std::make_shared<FileStream>(file->path);
    if (!stream->isOpen()) throw notFound("Song file not found");

    const size_t size = file->size;
    if (test_ && test_->downloadWithoutLength()) {
        // Ends by closing the connection, so the client learns the length only at the end. httplib would
        // keep the connection open after sink.done(); refusing the next block makes it close instead.
        res.set_header("Connection", "close");
        res.set_content_provider(file->mimeType, [stream, size](size_t offset, httplib::DataSink& sink) {
            // A 2.5 MiB file goes out as 1, 1 and 0.5 MiB; the next call finds offset == size and
            // refuses.
            return offset < size && stream->send(offset, size - offset, sink);
        });
        return;
    }
    // httplib reads the ranges again after the handler to work out the length and Content-Range,
    // so the corrected values must be written back into the request itself.
    if (!fitRangesToSize(const_cast<Request&>(req).ranges, size)) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    // Stops after half of the file; returning false makes the server drop the connection.
    const size_t cut = test_ && test_->downloadDropHalfway() ? size / 2 : size;
    res.set_header("Accept-Ranges", "bytes");
    // Announces the full size even when `cut` is smaller, so the client can tell that the download
    // broke off.
    res.set_content_provider(size, file->mimeType,
                             [stream, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Also keeps `cut - offset` below from wrapping around, as both
                                 // are unsigned. With 1000 bytes and a cut at 500, bytes 0 to 499
                                 // are sent and the call at 500 fails; a range starting at 600
                                 // gets nothing.
                                 if (offset >= cut) return false;
                                 return stream->send(offset, std::min(length, cut - offset), sink);
                             });
}

void HttpApi::installTestRoutes(httplib::Server& server)
{
    // Runs before any route is matched, so a forced delay or failure can hit every path outside
    // /__test/.
    server.set_pre_routing_handler([this](const Request& req, Response& res) {
        // The control paths skip the decision, so a test can still lift a forced failure, and its
        // own calls are not passed to onRequest().
        if (req.path.starts_with("/__test/")) return httplib::Server::HandlerResponse::Unhandled;
        const auto decision = test_->onRequest(req.method, req.path, req.has_header("Authorization"));
        if (decision.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(decision.delayMs));
        // Unhandled lets the request go on to its normal route; Handled ends it with the forced
        // status. A delay has taken place in both cases.
        if (!decision.status) return httplib::Server::HandlerResponse::Unhandled;
        sendError(res, *decision.status, "Failure forced by the test control");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/__test/control",
               guarded([this](const Request&, Response& res) { sendJson(res, 200, test_->state()); }));
    server.Post("/__test/control", guarded([this](const Request& req, Response& res) {
                    // The body is applied before the state is read, so the answer shows the
                    // settings now in force.
                    test_->apply(parseBody(req));
                    sendJson(res, 200, test_->state());
                }));
    server.Get("/__test/requests",
               guarded([this](const Request&, Response& res) { sendJson(res, 200, test_->requestLog()); }));
    server.Delete("/__test/requests", guarded([this](const Request&, Response& res) {
                      test_->clearRequestLog();
                      res.status = 204;
                  }));
    server.Get("/__test/mails", guarded([this](const Request&, Response& res) { sendJson(res, 200, mails_.all()); }));
}

} // namespace corvane::server
