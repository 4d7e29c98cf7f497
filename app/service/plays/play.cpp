/*
 * Turns a play into a JSON object and back, lenient about descriptive fields but strict about the
 * song id and the start.
 */
#include "service/plays/play.h"

nlohmann::ordered_json Play::toJson() const
{
    return {{"songId", songId.toStdString()}, {"title", title.toStdString()},   {"artist", artist.toStdString()},
            {"album", album.toStdString()},   {"durationMs", duration.count()}, {"startedAt", startedAtMs}};
}

std::optional<Play> Play::fromJson(const nlohmann::json& json)
{
    if (!json.is_object()) return std::nullopt;
    const auto text = [&](const char* key) {
        // An absent key and a value of another type both read as an empty string, so a play
        // without a title still loads.
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const auto number = [&](const char* key) -> std::optional<qint64> {
        const auto it = json.find(key);
        // A number with a fraction, such as 1.5, counts as absent instead of being rounded.
        if (it == json.end() || !it->is_number_integer()) return std::nullopt;
        return it->get<qint64>();
    };
    Play play;
    play.songId = text("songId");
    play.title = text("title");
    play.artist = text("artist");
    play.album = text("album");
    // Absent or negative lengths become 0, which stands for not known.
    play.duration = std::chrono::milliseconds(std::max<qint64>(0, number("durationMs").value_or(0)));
    const std::optional<qint64> started = number("startedAt");
    if (play.songId.isEmpty() || !started) return std::nullopt;
    play.startedAtMs = *started;
    return play;
}
