// Reading the user's library tree from the text of the server's answer into PlaylistFolder /
// Playlist records, for trees of 1k to 100k items (one folder per ten playlists). The 11k case
// (1,000 folders, 10,000 playlists) is the one to keep fast. The client reads in one pass
// (record_text); the document route (JSON parse, then fromJson) is measured beside it.
#include "model/playlist_folder.h"
#include "model/record_text_reader.h"
#include "service/http/http_client.h"

#include <QByteArray>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

std::string uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// A tree of `folders` folders (each with up to ten sub-folders, breadth first) and ten
// playlists per folder, as the server sends it.
QByteArray libraryText(int folders)
{
    using nlohmann::ordered_json;
    struct Node {
        ordered_json json;
        std::vector<int> children;
    };
    std::vector<Node> nodes(static_cast<size_t>(folders));
    for (int i = 0; i < folders; ++i) {
        const std::string id = i == 0 ? "root" : uuid();
        Node& node = nodes[size_t(i)];
        node.json = {{"ID", id}, {"Name", "Folder " + std::to_string(i)}};
        ordered_json playlists = ordered_json::array();
        for (int p = 0; p < 10; ++p)
            playlists.push_back({{"ID", uuid()},
                                 {"Name", "Playlist " + std::to_string(i * 10 + p)},
                                 {"PlaylistFolderID", id},
                                 {"Songs", ordered_json::array()}});
        node.json["Playlists"] = std::move(playlists);
        if (i > 0) nodes[size_t((i - 1) / 10)].children.push_back(i);
    }
    // Children have higher indices than their parents: assemble from the leaves up.
    for (int i = folders - 1; i >= 0; --i) {
        ordered_json sub = ordered_json::array();
        for (int child : nodes[size_t(i)].children) sub.push_back(std::move(nodes[size_t(child)].json));
        nodes[size_t(i)].json["Folders"] = std::move(sub);
    }
    return QByteArray::fromStdString(nodes[0].json.dump());
}

void setCounters(benchmark::State& state, const QByteArray& text, int folders)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.counters["items"] = folders * 11;
    state.counters["bytes"] = double(text.size());
}

// The whole read, as the library client does it.
void BM_ReadLibraryTree(benchmark::State& state)
{
    const int folders = int(state.range(0));
    const QByteArray text = libraryText(folders);
    for (auto _ : state) {
        PlaylistFolderPtr root = record_text::readPlaylistFolder(text);
        benchmark::DoNotOptimize(root);
        // Releasing the tree is measured on its own below.
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    setCounters(state, text, folders);
}

// Reading and then releasing each tree, as a new tree replaces the shown one.
void BM_ReadAndReleaseLibraryTree(benchmark::State& state)
{
    const int folders = int(state.range(0));
    const QByteArray text = libraryText(folders);
    for (auto _ : state) {
        PlaylistFolderPtr root = record_text::readPlaylistFolder(text);
        benchmark::DoNotOptimize(root);
    }
    setCounters(state, text, folders);
}

// The same through a JSON document, and its two halves: the parse alone, and the records
// from a parsed document.
void BM_ReadViaDocument(benchmark::State& state)
{
    const int folders = int(state.range(0));
    const QByteArray text = libraryText(folders);
    for (auto _ : state) {
        PlaylistFolderPtr root = PlaylistFolder::fromJson(parseJsonBody(text));
        benchmark::DoNotOptimize(root);
    }
    setCounters(state, text, folders);
}

void BM_ParseJsonOnly(benchmark::State& state)
{
    const int folders = int(state.range(0));
    const QByteArray text = libraryText(folders);
    for (auto _ : state) {
        nlohmann::json json = parseJsonBody(text);
        benchmark::DoNotOptimize(json);
    }
    setCounters(state, text, folders);
}

void BM_RecordsFromDocument(benchmark::State& state)
{
    const int folders = int(state.range(0));
    const QByteArray text = libraryText(folders);
    const nlohmann::json json = parseJsonBody(text);
    for (auto _ : state) {
        PlaylistFolderPtr root = PlaylistFolder::fromJson(json);
        benchmark::DoNotOptimize(root);
    }
    setCounters(state, text, folders);
}

// Folder counts: 1k, 10k, 11k (1,000 folders + 10,000 playlists) and 100k items.
void sizes(benchmark::internal::Benchmark* b)
{
    for (int folders : {91, 909, 1000, 9091}) b->Arg(folders);
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ReadLibraryTree)->Apply(sizes);
BENCHMARK(BM_ReadAndReleaseLibraryTree)->Apply(sizes);
BENCHMARK(BM_ReadViaDocument)->Apply(sizes);
BENCHMARK(BM_ParseJsonOnly)->Apply(sizes);
BENCHMARK(BM_RecordsFromDocument)->Apply(sizes);

BENCHMARK_MAIN();
