#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvane::server {

enum class AudioFormat { Flac, Mp3, Ogg, Wav };

struct AudioFormatInfo {
    const char* extension; // also the song file's "Format"
    const char* mimeType;
};
const AudioFormatInfo& formatInfo(AudioFormat format);

struct AudioTags {
    std::string title;
    std::string artist;
    std::string album;
    int track = 0;
    std::string lyrics; // LRC text for the "LYRICS" comment (FLAC only); empty: none
    bool replayGain = false; // FLAC only: REPLAYGAIN_* comments measured from the music
};

// Writes a short piece of music: a chord progression with a plucked arpeggio, chosen by `seed`,
// `seconds` long, `levelDb` louder or softer than usual, tagged with title, artist and album.
// With `replayGain`, the gain that brings it to one common loudness (by its RMS level, -18 dBFS)
// and its peak go into its REPLAYGAIN_TRACK_* and REPLAYGAIN_ALBUM_* comments.
void writeSong(const std::filesystem::path& path, AudioFormat format, double seconds, uint32_t seed,
               const AudioTags& tags, double levelDb = 0);

// Writes a mono WAV of a soft tone whose file is about `megabytes` MiB, cheaply (for transfer benchmarks).
void writeLargeWav(const std::filesystem::path& path, int megabytes, const AudioTags& tags);

// Playing time of a WAV written by writeLargeWav.
double largeWavSeconds(int megabytes);

// Writes a stereo FLAC of a tone under soft noise (which FLAC cannot shrink much), whose file is
// about `megabytes` MiB; returns its playing time in seconds.
double writeLargeFlac(const std::filesystem::path& path, int megabytes, const AudioTags& tags);

} // namespace corvane::server
