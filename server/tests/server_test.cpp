// End-to-end test of corvane-demo-server: starts the real binary on a free port with a temporary data
// folder and walks every endpoint over HTTP. Usage: corvane-demo-server-test PATH_TO_SERVER

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Vars = std::map<std::string, std::string>;

// expect() does the counting; main() prints both numbers and derives the exit status from them,
// adding one failure itself when an exception cuts the run short.
int passed = 0;
int failed = 0;

// A failed check is counted and printed but does not stop the run, so later checks still report. A
// failed log-in or server start throws instead, because what follows depends on it.
void expect(bool ok, const std::string& what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::cerr << "FAIL: " << what << '\n';
    }
}

// The server binary, running until stop().
class ServerProcess {
public:
    // Forks, points the child's standard output at a pipe and executes the binary, then blocks in
    // readPort() until the port has been announced. A constructed object therefore stands for a
    // server that already listens; a failed start surfaces as std::runtime_error.
    ServerProcess(const std::string& binary, const std::vector<std::string>& args)
    {
        int out[2];
        // O_CLOEXEC keeps the pipe's own descriptors out of executed programs. The copy made by
        // dup2() does not carry the flag, so the server still has its standard output after
        // execv().
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> all{binary};
        all.insert(all.end(), args.begin(), args.end());
        // execv() wants a null-terminated array of char pointers. These point into the strings of
        // `all`, which must stay alive and unchanged until the child has called execv().
        std::vector<char*> argv;
        for (auto& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // The server goes when the test goes, even when a time-out kills the test.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(out[1], STDOUT_FILENO);
            execv(binary.c_str(), argv.data());
            // Reached only when execv() failed. _exit() skips the exit handlers and the stdio
            // buffers copied from the parent; the pipe then closes, which makes readPort() throw
            // on the parent's side.
            _exit(127);
        }
        // The parent has to give up its write end. While it held one, read() could not report end
        // of file when the server dies early, and readPort() would sit out its whole time-out.
        close(out[1]);
        if (pid_ < 0) throw std::runtime_error("cannot start " + binary);
        stdout_ = out[0];
        port_ = readPort();
    }
    // Ends the server when an exception leaves the scope before stop() was called. After an
    // explicit stop() pid_ is -1, and just the pipe remains to be closed.
    ~ServerProcess()
    {
        if (pid_ > 0) stop();
        if (stdout_ >= 0) close(stdout_);
    }

    int port() const { return port_; }

    // Stops with SIGTERM; true when the server ended cleanly.
    bool stop()
    {
        // Needs a running child, so call stop() once per object: with pid_ at -1, kill() would
        // address every process this user may signal. The destructor tests pid_ for the same
        // reason.
        kill(pid_, SIGTERM);
        int status = 0;
        // Waits without a time limit and reaps the child. Once this returns the process is gone,
        // so the next server can open the same data folder.
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // Dying from the signal itself does not count as clean, since WIFEXITED is false then; the
        // server has to handle SIGTERM and exit with 0.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    // Reads "listening on http://127.0.0.1:PORT" (seeding the catalogue may come first).
    int readPort()
    {
        // A pipe may hand over the line in pieces, so the chunks are collected until a newline has
        // arrived.
        std::string line;
        while (line.find('\n') == std::string::npos) {
            pollfd pfd{stdout_, POLLIN, 0};
            // The limit of 240000 ms, four minutes, applies to each wait for output and not to the
            // whole start. poll() gives 0 on a time-out and -1 on an error, and both end the
            // attempt.
            if (poll(&pfd, 1, 240000) <= 0) throw std::runtime_error("the server did not start");
            char buffer[256];
            const ssize_t got = read(stdout_, buffer, sizeof buffer);
            if (got <= 0) throw std::runtime_error("the server ended before listening");
            line.append(buffer, static_cast<size_t>(got));
        }
        const std::string prefix = "listening on http://127.0.0.1:";
        if (!line.starts_with(prefix)) throw std::runtime_error("unexpected first line: " + line);
        return std::stoi(line.substr(prefix.size()));
    }

    pid_t pid_ = -1;
    // Read end of the server's standard output. Nothing reads it after readPort(), yet it stays
    // open until the destructor, because writing to a pipe without a reader would raise SIGPIPE in
    // the server.
    int stdout_ = -1;
    int port_ = 0;
};

// Puts recorded values in place of {key} marks: with bob = 7, "/api/users/{bob}/folders" becomes
// "/api/users/7/folders". A mark without an entry stays as it is, and JSON braces survive because
// a mark needs the bare key directly between them.
std::string substitute(std::string text, const Vars& vars)
{
    for (const auto& [key, value] : vars) {
        const std::string mark = "{" + key + "}";
        // The search goes on behind the inserted value, so a value that contains its own mark
        // cannot keep the loop running forever.
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

// Reads in binary mode, as the result is compared byte for byte with downloads. A file that cannot
// be opened gives an empty string and no error, so callers have to rule that out.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text is followed by a newline, while the log-ins send the password without it; the server
// has to accept a password file that ends this way. The mode becomes 0600.
void writeSecret(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text << '\n';
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// Width and height from a JPEG's start-of-frame marker.
std::optional<std::pair<int, int>> jpegSize(const std::string& data)
{
    // Starts behind the two-byte start-of-image marker and hops from segment to segment. The bound
    // keeps the furthest access, data[i + 8], inside the string, so truncated or empty data ends
    // in nullopt.
    for (size_t i = 2; i + 9 < data.size();) {
        if (static_cast<unsigned char>(data[i]) != 0xFF) return std::nullopt;
        const auto marker = static_cast<unsigned char>(data[i + 1]);
        const size_t length = (static_cast<unsigned char>(data[i + 2]) << 8) | static_cast<unsigned char>(data[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            // Behind the marker come two length bytes and one precision byte, then the height and
            // the width, each two bytes with the high one first. The bytes 02 58 give 2 * 256 + 88
            // = 600. The file has the height first, the returned pair the width.
            const int height = (static_cast<unsigned char>(data[i + 5]) << 8) | static_cast<unsigned char>(data[i + 6]);
            const int width = (static_cast<unsigned char>(data[i + 7]) << 8) | static_cast<unsigned char>(data[i + 8]);
            return std::make_pair(width, height);
        }
        // A segment's length counts its own two bytes but not the two marker bytes, hence the
        // extra 2.
        i += 2 + length;
    }
    return std::nullopt;
}

// Looks at the direct children in "Folders" or "Playlists" only, so nested items take one call per
// level. The pointer refers into `folder` and lives no longer than it; null means not found, while
// a missing list throws.
const Json* findById(const Json& folder, const char* list, const std::string& id)
{
    for (const auto& item : folder.at(list))
        if (item.at("ID") == id) return &item;
    return nullptr;
}

class Api {
public:
    // One connection serves many requests. It has to be closed before the server is stopped, which
    // is what close() is for.
    explicit Api(int port) : client_("127.0.0.1", port) { client_.set_keep_alive(true); }

    // An empty token sends no Authorization header at all, and an empty body sends no
    // Content-Type. The result is false when no answer came, so test it before reading the status.
    httplib::Result send(const std::string& method, const std::string& path, const std::string& token = {},
                         const std::string& body = {}, httplib::Headers headers = {})
    {
        httplib::Request req;
        req.method = method;
        req.path = path;
        req.headers = std::move(headers);
        if (!token.empty()) req.headers.emplace("Authorization", "Bearer " + token);
        if (!body.empty()) {
            req.body = body;
            req.headers.emplace("Content-Type", "application/json");
        }
        return client_.send(req);
    }

    // Throws rather than counting a failure, because nearly all later requests need the id and
    // token from this answer.
    Json logIn(const std::string& user, const std::string& password)
    {
        auto res = send("POST", "/api/users/login", {}, Json{{"username", user}, {"password", password}}.dump());
        if (!res || res->status != 200) throw std::runtime_error("log-in of " + user + " failed");
        return Json::parse(res->body);
    }

    // Closes the kept-alive connection, so that a stopping server does not wait for it.
    void close() { client_.stop(); }

private:
    httplib::Client client_;
};

// Decides the token in runSteps(): Nobody sends none, Stranger sends a well-formed but made-up
// one, and Alice and Bob send those from their log-ins.
enum class Who { Nobody, Stranger, Alice, Bob };

// One request and the status it must get; `check` looks at the JSON body and may record values.
struct Step {
    // The path and the body may hold {key} marks, which are filled in just before the step is
    // sent.
    std::string method;
    std::string path;
    Who who;
    std::string body;
    int status;
    // Called only when the status was the expected one. A false result or an exception fails the
    // step; when left empty, the body is not looked at.
    std::function<bool(const Json&, Vars&)> check = {};
};

bool hasCategory(const Json& info, const std::string& category)
{
    const auto& list = info.at("request_mail_categories");
    return std::find(list.begin(), list.end(), category) != list.end();
}

// Keeps the order of the answer, so comparing the result with a whole vector checks the sequence
// too.
std::vector<std::string> titles(const Json& songs)
{
    std::vector<std::string> out;
    for (const auto& song : songs) out.push_back(song.at("Title"));
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Every request of the interface, in an order where each step builds on the ones before.
std::vector<Step> steps()
{
    // Wraps a check for answers that carry the whole library: the top folder must be the user's
    // own root, recorded by an earlier step, before the inner check runs. `check` is captured by
    // value because the returned function outlives this call.
    auto tree = [](const std::function<bool(const Json&, Vars&)>& check) {
        return [check](const Json& root, Vars& vars) { return root.at("ID") == vars["root"] && check(root, vars); };
    };
    return {
        // Log-in and information need no token.
        {"POST", "/api/users/login", Who::Nobody, R"({"username":"alice","password":"wrong"})", 401},
        {"POST", "/api/users/login", Who::Nobody, R"({"username":"nobody","password":"alice-secret"})", 401},
        {"POST", "/api/users/login", Who::Nobody, "not json", 400},
        {"GET", "/api/info", Who::Nobody, "", 200,
         [](const Json& info, Vars&) {
             return info.at("version").is_string() && info.at("request_mail_announcement").is_string() &&
                 hasCategory(info, "song_only") && hasCategory(info, "album") &&
                 hasCategory(info, "artist_discography");
         }},
        // Everything else needs a valid token, and a user's paths belong to that user alone.
        {"GET", "/api/users/{alice}/folders", Who::Nobody, "", 401},
        {"GET", "/api/users/{alice}/folders", Who::Stranger, "", 401},
        {"GET", "/api/users/{bob}/folders", Who::Alice, "", 403},
        {"GET", "/api/users/999/folders", Who::Alice, "", 403},
        {"GET", "/api/users/{bob}/playlists/{bobPlaylist}", Who::Alice, "", 403},
        {"GET", "/api/users/{alice}/playlists/{bobPlaylist}", Who::Alice, "", 404},
        {"DELETE", "/api/users/{alice}/playlists/{bobPlaylist}", Who::Alice, "", 404},
        {"DELETE", "/api/users/{alice}/folders/{bobRoot}", Who::Alice, "", 404},
        {"GET", "/api/songs/search?q=a", Who::Nobody, "", 401},
        {"GET", "/api/songs/download/1", Who::Stranger, "", 401},
        {"GET", "/api/images/covers/1/hq", Who::Nobody, "", 401},
        {"POST", "/api/mails", Who::Nobody, R"({"category":"album","message":"x"})", 401},
        // Bob's session and library lived through the restart.
        {"GET", "/api/users/{bob}/playlists/{bobPlaylist}", Who::Bob, "", 200,
         [](const Json& playlist, Vars&) { return playlist.at("Name") == "Bob's Mix"; }},

        // The library: create, refuse, rename, move, add and remove songs, delete.
        {"GET", "/api/users/{alice}/folders", Who::Alice, "", 200,
         [](const Json& root, Vars& vars) {
             // Later steps use this value as {root}, and tree() compares against it, so this step
             // has to stay ahead of them.
             vars["root"] = root.at("ID");
             return root.at("Folders").is_array() && root.at("Playlists").is_array();
         }},
        {"POST", "/api/users/{alice}/folders", Who::Alice,
         R"({"name":"Rock","id":"f-rock","parent_folder_id":"{root}"})", 201,
         tree([](const Json& root, Vars&) { return findById(root, "Folders", "f-rock") != nullptr; })},
        {"POST", "/api/users/{alice}/folders", Who::Alice,
         R"({"name":"Again","id":"f-rock","parent_folder_id":"{root}"})", 409},
        {"POST", "/api/users/{alice}/playlists", Who::Alice, R"({"name":"Taken","id":"{bobPlaylist}"})", 409},
        {"POST", "/api/users/{alice}/folders", Who::Alice, R"({"name":"Sub","id":"f-sub","parent_folder_id":"f-rock"})",
         201},
        {"POST", "/api/users/{alice}/folders", Who::Alice, R"({"name":"Lost","id":"f-lost","parent_folder_id":"nope"})",
         404},
        {"POST", "/api/users/{alice}/folders", Who::Alice,
         R"({"name":"Theirs","id":"f-t","parent_folder_id":"{bobRoot}"})", 404},
        {"POST", "/api/users/{alice}/folders", Who::Alice, R"({"name":"  ","id":"f-blank"})", 400},
        {"POST", "/api/users/{alice}/folders", Who::Alice, R"({"name":"Bad","id":"a/b"})", 400},
        {"POST", "/api/users/{alice}/folders", Who::Alice, R"({"name":"No id"})", 400},
        {"POST", "/api/users/{alice}/playlists", Who::Alice,
         R"({"name":"Mix","id":"p-mix","parent_folder_id":"f-sub"})", 201, tree([](const Json& root, Vars&) {
             // Walks root, f-rock, f-sub and p-mix one level at a time; a missing level yields
             // null and fails the step instead of dereferencing it.
             const Json* rock = findById(root, "Folders", "f-rock");
             const Json* sub = rock ? findById(*rock, "Folders", "f-sub") : nullptr;
             const Json* mix = sub ? findById(*sub, "Playlists", "p-mix") : nullptr;
             return mix && mix->at("Name") == "Mix" && mix->at("PlaylistFolderID") == "f-sub";
         })},
        {"POST", "/api/users/{alice}/playlists", Who::Alice, R"({"name":"Loose","id":"p-root"})", 201,
         tree([](const Json& root, Vars&) { return findById(root, "Playlists", "p-root") != nullptr; })},
        {"POST", "/api/users/{alice}/playlists", Who::Alice,
         R"({"name":"Lost","id":"p-lost","parent_folder_id":"nope"})", 404},
        {"PATCH", "/api/users/{alice}/folders/f-rock/rename", Who::Alice, R"({"name":"Rock & Roll"})", 200,
         tree([](const Json& root, Vars&) {
             const Json* rock = findById(root, "Folders", "f-rock");
             return rock && rock->at("Name") == "Rock & Roll";
         })},
        {"PATCH", "/api/users/{alice}/playlists/p-mix/rename", Who::Alice, R"({"name":"Mix 2"})", 200},
        {"PATCH", "/api/users/{alice}/folders/nope/rename", Who::Alice, R"({"name":"x"})", 404},
        {"PATCH", "/api/users/{alice}/playlists/p-mix/rename", Who::Alice, R"({"name":""})", 400},
        {"PATCH", "/api/users/{alice}/folders/f-rock/move", Who::Alice, R"({"parent_folder_id":"f-sub"})", 400},
        {"PATCH", "/api/users/{alice}/folders/f-rock/move", Who::Alice, R"({"parent_folder_id":"f-rock"})", 400},
        {"PATCH", "/api/users/{alice}/folders/{root}/move", Who::Alice, R"({"parent_folder_id":"f-rock"})", 400},
        {"PATCH", "/api/users/{alice}/folders/f-rock/move", Who::Alice, R"({"parent_folder_id":"nope"})", 404},
        {"PATCH", "/api/users/{alice}/folders/f-sub/move", Who::Alice, R"({"parent_folder_id":"{root}"})", 200,
         tree([](const Json& root, Vars&) {
             // The folder must have moved and not been copied: f-sub now hangs under the root, and
             // f-rock, whose only subfolder it was, has none left.
             const Json* rock = findById(root, "Folders", "f-rock");
             return findById(root, "Folders", "f-sub") && rock && rock->at("Folders").empty();
         })},
        {"PATCH", "/api/users/{alice}/playlists/p-mix/move", Who::Alice, R"({"parent_folder_id":"f-rock"})", 200,
         tree([](const Json& root, Vars&) {
             // f-sub has left f-rock by now, so p-mix is expected directly inside f-rock, with its
             // own parent field changed to match.
             const Json* rock = findById(root, "Folders", "f-rock");
             const Json* mix = rock ? findById(*rock, "Playlists", "p-mix") : nullptr;
             return mix && mix->at("PlaylistFolderID") == "f-rock";
         })},
        {"PATCH", "/api/users/{alice}/playlists/p-mix/move", Who::Alice, R"({"parent_folder_id":"nope"})", 404},
        {"POST", "/api/users/{alice}/playlists/p-mix/songs", Who::Alice, R"({"song_id":"{spinSong}"})", 200,
         tree([](const Json&, Vars&) { return true; })},
        {"POST", "/api/users/{alice}/playlists/p-mix/songs", Who::Alice, R"({"song_id":"{moneySong}"})", 200},
        {"POST", "/api/users/{alice}/playlists/p-mix/songs", Who::Alice, R"({"song_id":"{spinSong}"})", 200},
        {"POST", "/api/users/{alice}/playlists/p-mix/songs", Who::Alice, R"({"song_id":"99999"})", 404},
        {"POST", "/api/users/{alice}/playlists/nope/songs", Who::Alice, R"({"song_id":"{spinSong}"})", 404},
        {"GET", "/api/users/{alice}/playlists/p-mix", Who::Alice, "", 200,
         [](const Json& playlist, Vars&) {
             // Sums up the steps before it: the rename to "Mix 2", the move into f-rock and three
             // additions, of which the third repeated the first song. Two songs must remain in the
             // order they were added, as a repeat is answered with 200 but not stored again.
             const Json& songs = playlist.at("Songs");
             if (playlist.at("Name") != "Mix 2" || playlist.at("PlaylistFolderID") != "f-rock" || songs.size() != 2)
                 return false;
             const Json& spin = songs[0];
             return spin.at("Title") == "You Spin Me Round (Like a Record)" && spin.at("ID").is_string() &&
                 spin.at("Album").at("ID").is_string() && spin.at("Album").at("Title").is_string() &&
                 spin.at("Album").at("Artist").at("ID").is_string() &&
                 spin.at("Album").at("Artist").at("Name").is_string() &&
                 spin.at("SongFiles").at(0).at("ID").is_string() &&
                 spin.at("SongFiles").at(0).at("Format").is_string() && songs[1].at("Title") == "Money";
         }},
        {"DELETE", "/api/users/{alice}/playlists/p-mix/songs/{spinSong}", Who::Alice, "", 204},
        {"DELETE", "/api/users/{alice}/playlists/p-mix/songs/{spinSong}", Who::Alice, "", 404},
        {"GET", "/api/users/{alice}/playlists/p-mix", Who::Alice, "", 200,
         [](const Json& playlist, Vars&) { return titles(playlist.at("Songs")) == std::vector<std::string>{"Money"}; }},
        {"DELETE", "/api/users/{alice}/folders/f-rock", Who::Alice, "", 204},
        {"GET", "/api/users/{alice}/playlists/p-mix", Who::Alice, "", 404},
        {"DELETE", "/api/users/{alice}/folders/f-rock", Who::Alice, "", 404},
        {"DELETE", "/api/users/{alice}/folders/{root}", Who::Alice, "", 400},
        {"DELETE", "/api/users/{alice}/playlists/p-root", Who::Alice, "", 204},
        {"DELETE", "/api/users/{alice}/playlists/p-root", Who::Alice, "", 404},
        {"GET", "/api/users/{alice}/folders", Who::Alice, "", 200, tree([](const Json& root, Vars&) {
             // Deleting f-rock took p-mix along, as the 404 above shows. f-sub must survive
             // because it was moved to the root before the deletion.
             return !findById(root, "Folders", "f-rock") && findById(root, "Folders", "f-sub") &&
                 !findById(root, "Playlists", "p-root");
         })},

        // The catalogue.
        {"GET", "/api/songs/search?q=pInK", Who::Alice, "", 200,
         [](const Json& songs, Vars&) {
             // The odd capitals test that case is ignored. "Money" does not contain "pink" in its
             // title, so the search must look beyond titles, and each hit has to be by the
             // matching artist.
             return contains(titles(songs), "Money") && std::all_of(songs.begin(), songs.end(), [](const Json& s) {
                        return s.at("Album").at("Artist").at("Name") == "Pink Floyd";
                    });
         }},
        {"GET", "/api/songs/search?q=prism%20tones", Who::Alice, "", 200,
         [](const Json& songs, Vars&) { return songs.size() == 5; }},
        {"GET", "/api/songs/search?q=", Who::Alice, "", 200, [](const Json& songs, Vars&) { return songs.empty(); }},
        {"GET", "/api/songs/search?q=zzzz", Who::Alice, "", 200,
         [](const Json& songs, Vars&) { return songs.empty(); }},
        {"GET", "/api/songs/search?q=lost%20tapes", Who::Alice, "", 200,
         [](const Json& songs, Vars& vars) {
             // Recorded for the two cover requests below, which expect 404 for this album. Its
             // songs must be found although the first of them has no files to play.
             vars["lostAlbum"] = songs.at(0).at("Album").at("ID");
             return songs.size() == 3 && songs[0].at("SongFiles").empty();
         }},
        {"GET", "/api/images/covers/{lostAlbum}/hq", Who::Alice, "", 404},
        {"GET", "/api/images/covers/{lostAlbum}/lq", Who::Alice, "", 404},
        {"GET", "/api/images/covers/99999/hq", Who::Alice, "", 404},
        {"GET", "/api/images/covers/1/big", Who::Alice, "", 404},
        {"GET", "/api/songs/download/99999", Who::Alice, "", 404},
        {"GET", "/api/songs/download/abc", Who::Alice, "", 404},

        // Music requests.
        {"POST", "/api/mails", Who::Alice, R"({"category":"album","message":"  More tones, please\n"})", 201},
        {"POST", "/api/mails", Who::Alice, R"({"category":"nope","message":"x"})", 400,
         [](const Json& error, Vars&) { return error.at("message").is_string(); }},
        {"POST", "/api/mails", Who::Alice, R"({"category":"song_only","message":" \n "})", 400,
         [](const Json& error, Vars&) { return error.at("message").is_string(); }},
        {"POST", "/api/mails", Who::Alice, R"({"category":"song_only"})", 400},
        {"GET", "/__test/mails", Who::Nobody, "", 200,
         [](const Json& mails, Vars&) {
             // Just one of the mails sent so far was valid; those without a token, with an unknown
             // category, with a blank message or with no message must have left no trace. The
             // accepted text keeps its outer spaces and newline.
             return mails.size() == 1 && mails[0].at("category") == "album" &&
                 mails[0].at("message") == "  More tones, please\n" && mails[0].at("username") == "alice";
         }},

        // The test control.
        {"POST", "/__test/control", Who::Nobody, R"({"fail_status":503,"fail_path_prefix":"/api/info","fail_count":1})",
         200},
        {"GET", "/api/info", Who::Nobody, "", 503},
        {"GET", "/api/info", Who::Nobody, "", 200},
        {"POST", "/__test/control", Who::Nobody, R"({"delay_ms":1,"delay_count":1})", 200},
        {"GET", "/api/info", Who::Nobody, "", 200},
        {"GET", "/__test/control", Who::Nobody, "", 200,
         [](const Json& state, Vars&) { return state.at("delay_count") == 0; }},
        {"POST", "/__test/control", Who::Nobody, R"({"no_such_setting":1})", 400},
        {"GET", "/__test/requests", Who::Nobody, "", 200,
         [](const Json& log, Vars&) {
             // The log tells whether a request carried an Authorization header. The steps above
             // called /api/info without a token, so at least one such entry must say false.
             return std::any_of(log.begin(), log.end(), [](const Json& entry) {
                 return entry.at("path") == "/api/info" && entry.at("authorization") == false;
             });
         }},
    };
}

// The ids and tokens of both users, {bobRoot}, {bobPlaylist}, {spinSong} and {moneySong} must be
// in `vars` beforehand; {root} and {lostAlbum} are added by the steps themselves.
void runSteps(Api& api, Vars& vars)
{
    for (const Step& step : steps()) {
        // Filled in here and not when the list is built, because a step may use values that an
        // earlier step's check has just recorded.
        const std::string path = substitute(step.path, vars);
        const std::string what = step.method + " " + path;
        std::string token;
        if (step.who == Who::Alice) token = vars["aliceToken"];
        if (step.who == Who::Bob) token = vars["bobToken"];
        if (step.who == Who::Stranger) token = std::string(64, 'f');
        auto res = api.send(step.method, path, token, substitute(step.body, vars));
        if (!res) {
            // A lost answer costs one failure, and the next step is still tried.
            expect(false, what + ": no answer");
            continue;
        }
        expect(res->status == step.status,
               what + ": status " + std::to_string(res->status) + ", expected " + std::to_string(step.status));
        // Whatever status was expected, an error answer must be a JSON object with a "message";
        // 416 is exempt. Parsing without exceptions turns bad JSON into a discarded value, which
        // is not an object and so fails.
        if (res->status >= 400 && res->status != 416) {
            const Json error = Json::parse(res->body, nullptr, false);
            expect(error.is_object() && error.contains("message"), what + ": error body without \"message\"");
        }
        if (step.check && res->status == step.status) {
            const Json body = Json::parse(res->body, nullptr, false);
            bool ok = false;
            // The checks use at(), which throws on a missing key. Catching it here makes that a
            // failure of this step alone instead of the end of the run.
            try {
                ok = !body.is_discarded() && step.check(body, vars);
            } catch (const std::exception& error) {
                std::cerr << what << ": " << error.what() << '\n';
            }
            expect(ok, what + ": unexpected body " + res->body.substr(0, 400));
        }
    }
}

// Every format downloads byte for byte with the right length and type, and ranges cut the right bytes.
void checkDownloads(Api& api, const Vars& vars, const fs::path& data)
{
    auto res = api.send("GET", "/api/songs/search?q=e", vars.at("aliceToken"));
    const Json songs = Json::parse(res->body);
    const std::map<std::string, std::string> types{
        {"flac", "audio/flac"}, {"mp3", "audio/mpeg"}, {"ogg", "audio/ogg"}, {"wav", "audio/wav"}};
    // emplace() keeps the first file seen for a format and ignores later ones, so one file per
    // format is downloaded however many the search returns.
    std::map<std::string, std::string> fileOfFormat;
    for (const auto& song : songs)
        for (const auto& file : song.at("SongFiles")) fileOfFormat.emplace(file.at("Format"), file.at("ID"));
    expect(fileOfFormat.size() == 4, "search results carry files of all four formats");

    for (const auto& [format, id] : fileOfFormat) {
        const std::string what = "download " + id + "." + format;
        // The expected bytes come straight from the server's data folder, where a file is stored
        // under its id with the format as extension.
        const std::string original = readFile(data / "media" / (id + "." + format));
        auto whole = api.send("GET", "/api/songs/download/" + id, vars.at("aliceToken"));
        // Without the test for an empty original, a file missing on disk would match an empty
        // download.
        expect(whole && whole->status == 200 && whole->body == original && !original.empty(), what + ": same bytes");
        expect(whole && whole->get_header_value("Content-Length") == std::to_string(original.size()),
               what + ": Content-Length");
        expect(whole && whole->get_header_value("Content-Type") == types.at(format), what + ": Content-Type");
    }

    const std::string id = fileOfFormat.at("flac");
    const std::string original = readFile(data / "media" / (id + ".flac"));
    const std::string path = "/api/songs/download/" + id;
    const std::string size = std::to_string(original.size());
    // Both ends of a byte range are inclusive, so 100-199 is 100 bytes, the same as substr(100,
    // 100).
    auto range = api.send("GET", path, vars.at("aliceToken"), {}, {{"Range", "bytes=100-199"}});
    expect(range && range->status == 206 && range->body == original.substr(100, 100) &&
               range->get_header_value("Content-Range") == "bytes 100-199/" + size,
           "range 100-199");
    // A range without a start counts from the end: -10 asks for the last ten bytes, not for bytes
    // 0 to 10.
    auto tail = api.send("GET", path, vars.at("aliceToken"), {}, {{"Range", "bytes=-10"}});
    expect(tail && tail->status == 206 && tail->body == original.substr(original.size() - 10), "range of the last 10");
    // Starts five bytes before the end and asks for far more than is there; the answer must shrink
    // to those five bytes and say so in Content-Length.
    auto open = api.send("GET", path, vars.at("aliceToken"), {},
                         {{"Range", "bytes=" + std::to_string(original.size() - 5) + "-99999999"}});
    expect(open && open->status == 206 && open->body == original.substr(original.size() - 5) &&
               open->get_header_value("Content-Length") == "5",
           "range past the end is cut to the file");
    // The last valid position is size - 1, so a range starting at size is the smallest one that
    // lies wholly outside. The refusal still has to name the size.
    auto beyond = api.send("GET", path, vars.at("aliceToken"), {}, {{"Range", "bytes=" + size + "-"}});
    expect(beyond && beyond->status == 416 && beyond->get_header_value("Content-Range") == "bytes */" + size,
           "range beyond the file is refused");

    // Faults for the client's tests: a download without a length, and one cut off halfway.
    api.send("POST", "/__test/control", {}, R"({"download_without_length":true})");
    // With no length announced, the closing of the connection marks the end, and the body must
    // still be complete.
    auto unsized = api.send("GET", path, vars.at("aliceToken"));
    expect(unsized && unsized->status == 200 && unsized->body == original && !unsized->has_header("Content-Length"),
           "download without Content-Length");
    api.send("POST", "/__test/control", {}, R"({"reset":true,"download_drop_halfway":true})");
    // Uses a connection of its own, as the server will break it off; `api` is still needed for the
    // reset below.
    Api fresh(std::stoi(vars.at("port")));
    auto cut = fresh.send("GET", path, vars.at("aliceToken"));
    // The client may report the broken transfer as an error or hand over a short body. Either will
    // do, but a full body means that the fault did not take effect.
    expect(!cut || cut->body.size() < original.size(), "download dropped halfway");
    fresh.close();
    api.send("POST", "/__test/control", {}, R"({"reset":true})");
}

// Expects the seeded catalogue to have covers for the album ids 1 to 8, each in two square sizes:
// hq with 600 pixels a side and lq with 96.
void checkCovers(Api& api, const Vars& vars)
{
    std::vector<std::string> seen;
    for (int album = 1; album <= 8; ++album) {
        for (const auto& [quality, size] : {std::pair{"hq", 600}, std::pair{"lq", 96}}) {
            const std::string path = "/api/images/covers/" + std::to_string(album) + "/" + quality;
            auto res = api.send("GET", path, vars.at("aliceToken"));
            const auto dimensions = res ? jpegSize(res->body) : std::nullopt;
            expect(res && res->status == 200 && res->get_header_value("Content-Type") == "image/jpeg" && dimensions &&
                       dimensions->first == size && dimensions->second == size,
                   path + ": a " + std::to_string(size) + "x" + std::to_string(size) + " JPEG");
            // `quality` is a plain char pointer, so one side is made a std::string to compare the
            // text and not the addresses.
            if (res && quality == std::string("hq")) seen.push_back(res->body);
        }
    }
    // Sorting puts equal images next to each other, which std::unique needs; it returns end() only
    // if it found no duplicate.
    std::sort(seen.begin(), seen.end());
    expect(std::unique(seen.begin(), seen.end()) == seen.end(), "every album has its own cover");
}

// Starts the server twice on one data folder. The first run leaves Bob's account, session and
// playlist behind, and the second has to find them again while Alice is added, so the order of the
// two parts matters.
void run(const std::string& binary)
{
    // mkdtemp() overwrites the six X in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/corvane-demo-server-test.XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path data = dir / "data";
    writeSecret(dir / "bob.pw", "bob-secret");
    writeSecret(dir / "alice.pw", "alice-secret");
    Vars vars;

    {
        // First start: seeds the catalogue and creates Bob, then stops cleanly.
        ServerProcess server(binary,
                             {"--port", "0", "--data", data, "--user", "bob", "--password-file", dir / "bob.pw"});
        Api api(server.port());
        const Json bob = api.logIn("bob", "bob-secret");
        vars["bob"] = bob.at("id");
        vars["bobToken"] = bob.at("token");
        // Bob's root id is fetched so that Alice can later try to delete it and to create a folder
        // in it; both must be answered as if it did not exist.
        auto tree = api.send("GET", "/api/users/" + vars["bob"] + "/folders", vars["bobToken"]);
        vars["bobRoot"] = Json::parse(tree->body).at("ID");
        auto created = api.send("POST", "/api/users/" + vars["bob"] + "/playlists", vars["bobToken"],
                                R"({"name":"Bob's Mix","id":"0b0b0b0b-0000-4000-8000-000000000001"})");
        expect(created && created->status == 201, "Bob creates a playlist");
        vars["bobPlaylist"] = "0b0b0b0b-0000-4000-8000-000000000001";
        auto control = api.send("GET", "/__test/control");
        expect(control && control->status == 404, "no test control without --test-mode");
        api.close();
        expect(server.stop(), "the server stops cleanly on SIGTERM");
    }

    // Second start on the same data, in test mode, with Alice.
    ServerProcess server(
        binary, {"--port", "0", "--data", data, "--user", "alice", "--password-file", dir / "alice.pw", "--test-mode"});
    // Port 0 let the system choose, so the real number is known only now. The twin below and the
    // extra connection in checkDownloads() need it.
    vars["port"] = std::to_string(server.port());
    bool twinRefused = false;
    try {
        // The twin should fail to bind and exit, which closes its pipe and makes the constructor
        // throw. If it did start, its destructor would stop it at once and the check below would
        // fail.
        ServerProcess twin(binary, {"--port", vars["port"], "--data", data});
    } catch (const std::runtime_error&) {
        twinRefused = true;
    }
    expect(twinRefused, "a second server on a port in use refuses to start");
    Api api(server.port());
    // Only Alice logs in here. Bob's token is still the one from the first run, which is how the
    // steps find out whether sessions outlast a restart.
    const Json alice = api.logIn("alice", "alice-secret");
    expect(alice.at("username") == "alice" && alice.at("id").is_string() && alice.at("token").is_string(),
           "log-in answers id, username and token as strings");
    vars["alice"] = alice.at("id");
    vars["aliceToken"] = alice.at("token");
    const Json spin = Json::parse(api.send("GET", "/api/songs/search?q=spin%20me", vars["aliceToken"])->body);
    const Json money = Json::parse(api.send("GET", "/api/songs/search?q=money", vars["aliceToken"])->body);
    expect(!spin.empty() && !money.empty(), "the two special songs are in the catalogue");
    // The first hit is taken, and runSteps() later expects these two ids to carry the exact titles
    // "You Spin Me Round (Like a Record)" and "Money".
    vars["spinSong"] = spin.at(0).at("ID");
    vars["moneySong"] = money.at(0).at("ID");

    // Goes first because it expects a fresh library for Alice and no earlier mails. The faults it
    // switches on are limited to one request each and used up by its end, so the downloads run
    // undisturbed.
    runSteps(api, vars);
    checkDownloads(api, vars, data);
    checkCovers(api, vars);
    api.close();
    expect(server.stop(), "the server stops cleanly on SIGTERM");
    fs::remove_all(dir);
}

} // namespace

int main(int argc, char** argv)
{
    // Exit status 2 stands for wrong usage, to tell it from 1 for failed checks.
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " PATH_TO_SERVER\n";
        return 2;
    }
    try {
        run(argv[1]);
    } catch (const std::exception& error) {
        // An exception skips the remaining checks, so it is counted as a failure; otherwise a run
        // that broke off early could still end with status 0.
        std::cerr << "FAIL: " << error.what() << '\n';
        ++failed;
    }
    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
