/*
 * Synthesises songs and long tones and writes them as tagged audio files. A song is rendered whole
 * into a mono float buffer, scaled if asked, and encoded in blocks; a FLAC file that needs lyrics
 * or ReplayGain is then closed and opened again with TagLib to add them. The large files reuse a
 * small buffer instead, so their size does not show in memory use. No clock or random source is
 * involved, so equal arguments give equal samples. Failures to open, write or tag are thrown as
 * exceptions.
 */
#include "audio_synth.h"

#include <sndfile.h>
#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace corvane::server {

namespace {

constexpr int kSampleRate = 44100;
constexpr size_t kBlockFrames = 4096;

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

SoundFile openForWriting(const std::filesystem::path& path, int sfFormat, int channels, const AudioTags& tags)
{
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = channels;
    info.format = sfFormat;
    SoundFile file(sf_open(path.c_str(), SFM_WRITE, &info));
    // With no handle to ask, the null argument fetches the error of the failed open.
    if (!file) throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
    sf_set_string(file.get(), SF_STR_TITLE, tags.title.c_str());
    sf_set_string(file.get(), SF_STR_ARTIST, tags.artist.c_str());
    sf_set_string(file.get(), SF_STR_ALBUM, tags.album.c_str());
    // A track number of 0 or less means none, and the tag is left out.
    if (tags.track > 0) sf_set_string(file.get(), SF_STR_TRACKNUMBER, std::to_string(tags.track).c_str());
    return file;
}

void writeFrames(SNDFILE* file, const float* frames, sf_count_t count)
{
    // Counts are in frames, so the buffer must hold count times the number of channels. A short
    // write is treated as a failure.
    if (sf_writef_float(file, frames, count) != count) throw std::runtime_error(sf_strerror(file));
}

// A sine table with linear interpolation: plenty for tones, and far cheaper than std::sin per sample.
class SineTable {
public:
    SineTable()
    {
        for (size_t i = 0; i <= kSize; ++i)
            table_[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / kSize));
    }
    // phase in turns, 0 <= phase < 1
    float operator()(double phase) const
    {
        // For a phase of 0.3 the position is 1228.8, so the result lies 0.8 of the way from entry
        // 1228 to entry 1229.
        const double position = phase * kSize;
        const auto index = static_cast<size_t>(position);
        const auto fraction = static_cast<float>(position - static_cast<double>(index));
        return table_[index] + (table_[index + 1] - table_[index]) * fraction;
    }

private:
    static constexpr size_t kSize = 4096;
    // The extra entry closes the circle: index 4095 can read its right neighbour without wrapping.
    std::array<float, kSize + 1> table_{};
};

const SineTable& sine()
{
    static const SineTable table;
    return table;
}

// Note 69 is 440 Hz and 12 notes make an octave, so 57 gives 220 Hz and 81 gives 880 Hz.
double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

struct Oscillator {
    double phase = 0;
    double step = 0;
    float next()
    {
        const float value = sine()(phase);
        phase += step;
        // One subtraction is enough as long as step stays below 1, that is, the tone below the
        // sample rate. It keeps the phase in the range the sine table needs.
        if (phase >= 1.0) phase -= 1.0;
        return value;
    }
};

// Renders the song into a mono buffer.
std::vector<float> renderSong(double seconds, uint32_t seed)
{
    static constexpr std::array<std::array<int, 4>, 6> kProgressions{{
        {0, 5, 7, 0},
        {0, 9, 5, 7},
        {0, 3, 8, 7},
        {0, 7, 9, 5},
        {0, 5, 3, 7},
        {0, 8, 5, 10},
    }};
    // The seed alone picks progression, mode, root and arpeggio speed. Seed 7 takes progression 1,
    // minor, root 45 + 35 % 12 = 56 and quarter-second notes. Seeds 12 apart choose the same set
    // as long as seed * 5 does not wrap.
    const auto& progression = kProgressions[seed % kProgressions.size()];
    const bool minor = (seed / 6) % 2 == 1;
    const double root = 45 + (seed * 5) % 12; // A2 to G#3
    // An 8-second song gets four chords of 2 seconds. Longer than 12 seconds, chords stay at 3
    // seconds and the progression repeats; below 4.8 seconds they stay at 1.2 and the song ends
    // before all four have played in full.
    const double chordSeconds = std::clamp(seconds / 4.0, 1.2, 3.0);
    const double arpeggioSeconds = (seed % 3 == 0) ? 0.125 : 0.25;

    const auto frames = static_cast<size_t>(seconds * kSampleRate);
    std::vector<float> out(frames, 0.0f);
    const auto chordFrames = static_cast<size_t>(chordSeconds * kSampleRate);
    const auto arpeggioFrames = static_cast<size_t>(arpeggioSeconds * kSampleRate);

    for (size_t start = 0, chord = 0; start < frames; start += chordFrames, ++chord) {
        const double base = root + progression[chord % progression.size()];
        // Bass, root, third and fifth: a base of 45 gives 33, 45, 49 and 52 in major, and 48 in
        // place of 49 in minor.
        const std::array<double, 4> notes{base - 12, base, base + (minor ? 3 : 4), base + 7};
        std::array<Oscillator, 8> voices{};
        for (size_t v = 0; v < notes.size(); ++v) {
            voices[2 * v].step = midiToHz(notes[v]) / kSampleRate;
            voices[2 * v + 1].step = 2.003 * midiToHz(notes[v]) / kSampleRate; // second harmonic, slightly detuned
        }
        Oscillator pluck;
        const size_t end = std::min(frames, start + chordFrames);
        for (size_t i = start; i < end; ++i) {
            const double t = static_cast<double>(i - start) / kSampleRate;
            const double attack = std::min(1.0, t / 0.03);
            // The chord rises over 30 ms and falls over its last 50 ms. The oscillators start
            // afresh with each chord, so without these ramps the change would click.
            const double release = std::min(1.0, static_cast<double>(end - i) / (0.05 * kSampleRate));
            // Between the ramps the level sinks from near 1 towards 0.55; two seconds in, it is
            // about 0.57.
            const double pad = attack * release * (0.55 + 0.45 * std::exp(-t * 1.5));
            float sum = 0;
            // Even voices are the notes themselves, odd ones their quieter harmonics, matching the
            // order in which the steps were set.
            for (size_t v = 0; v < voices.size(); ++v) sum += voices[v].next() * (v % 2 == 0 ? 0.16f : 0.05f);

            const size_t inNote = (i - start) % arpeggioFrames;
            if (inNote == 0) {
                const size_t noteIndex = (i - start) / arpeggioFrames;
                // Cycles through root, third and fifth an octave up, skipping the bass at index 0.
                // Only the step changes, so the phase runs on from note to note.
                pluck.step = midiToHz(notes[1 + noteIndex % 3] + 12) / kSampleRate;
            }
            // The decay leaves about a tenth of the level after a quarter of a second. The
            // 80-frame rise, under 2 ms, starts each note from silence.
            const double pluckEnvelope = std::exp(-static_cast<double>(inNote) / kSampleRate * 9.0) *
                std::min(1.0, static_cast<double>(inNote) / 80.0);
            out[i] = static_cast<float>(sum * pad + pluck.next() * 0.22 * pluckEnvelope);
        }
    }
    // Fade in and out so the song starts and ends without a click.
    const size_t fadeIn = std::min(frames, size_t{kSampleRate / 50});
    // Both fades are cut to the song's length, so very short songs stay within the buffer, and an
    // empty one skips the loops and their divisions.
    const size_t fadeOut = std::min(frames, static_cast<size_t>(0.4 * kSampleRate));
    for (size_t i = 0; i < fadeIn; ++i) out[i] *= static_cast<float>(i) / static_cast<float>(fadeIn);
    // Counts backwards from the end, which makes the very last sample exactly zero.
    for (size_t i = 0; i < fadeOut; ++i) out[frames - 1 - i] *= static_cast<float>(i) / static_cast<float>(fadeOut);
    return out;
}

int sndfileFormat(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFormat::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case AudioFormat::Ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioFormat::Wav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    throw std::logic_error("unknown audio format");
}

} // namespace

const AudioFormatInfo& formatInfo(AudioFormat format)
{
    // Static storage keeps the returned reference valid for the whole run.
    static constexpr AudioFormatInfo kFlac{"flac", "audio/flac"};
    static constexpr AudioFormatInfo kMp3{"mp3", "audio/mpeg"};
    static constexpr AudioFormatInfo kOgg{"ogg", "audio/ogg"};
    static constexpr AudioFormatInfo kWav{"wav", "audio/wav"};
    switch (format) {
    case AudioFormat::Flac: return kFlac;
    case AudioFormat::Mp3: return kMp3;
    case AudioFormat::Ogg: return kOgg;
    case AudioFormat::Wav: return kWav;
    }
    throw std::logic_error("unknown audio format");
}

namespace {
std::string decibels(double db)
{
    std::ostringstream text;
    text.precision(2);
    // Negative numbers bring their own sign, so only the plus is added: 2 becomes "+2.00 dB" and
    // -3.5 becomes "-3.50 dB".
    text << std::fixed << (db >= 0 ? "+" : "") << db << " dB";
    return text.str();
}

// The comments libsndfile cannot write: the lyrics and the ReplayGain values.
void addFlacComments(const std::filesystem::path& path, const std::vector<float>& samples, const AudioTags& tags)
{
    TagLib::FLAC::File file(path.c_str());
    if (!file.isValid()) throw std::runtime_error("cannot tag " + path.string());
    TagLib::Ogg::XiphComment* comment = file.xiphComment(true);
    if (!tags.lyrics.empty()) comment->addField("LYRICS", TagLib::String(tags.lyrics, TagLib::String::UTF8));
    if (tags.replayGain) {
        double sum = 0, peak = 0;
        for (float s : samples) {
            sum += double(s) * s;
            peak = std::max(peak, double(std::abs(s)));
        }
        // The gain moves the RMS level to -18 dB. An RMS of 0.1 has a mean square of 0.01, or -20
        // dB, which gives "+2.00 dB". The floor of 1e-12 keeps the logarithm finite for silence,
        // and the divisor of at least 1 covers an empty buffer.
        const double rmsDb = 10.0 * std::log10(std::max(sum / double(std::max<size_t>(samples.size(), 1)), 1e-12));
        const std::string gain = decibels(-18.0 - rmsDb), peakText = std::to_string(peak);
        // Each song counts as its own album, so both kinds carry the same values.
        for (const char* kind : {"TRACK", "ALBUM"}) {
            comment->addField(std::string("REPLAYGAIN_") + kind + "_GAIN", gain);
            comment->addField(std::string("REPLAYGAIN_") + kind + "_PEAK", peakText);
        }
    }
    if (!file.save()) throw std::runtime_error("cannot tag " + path.string());
}
} // namespace

void writeSong(const std::filesystem::path& path, AudioFormat format, double seconds, uint32_t seed,
               const AudioTags& tags, double levelDb)
{
    std::vector<float> samples = renderSong(seconds, seed);
    if (levelDb != 0) {
        // A level of -6 dB multiplies by about 0.5. Raised samples are clamped to full scale, and
        // the ReplayGain values are later measured on this scaled buffer.
        const auto scale = static_cast<float>(std::pow(10.0, levelDb / 20.0));
        for (float& s : samples) s = std::clamp(s * scale, -1.0f, 1.0f);
    }
    // Lyrics and ReplayGain are written for FLAC only; other formats get just the tags set on
    // opening.
    if (format == AudioFormat::Flac && (!tags.lyrics.empty() || tags.replayGain)) {
        {
            // The inner block destroys the handle, so libsndfile has finished the file before
            // TagLib opens and changes it.
            SoundFile file = openForWriting(path, sndfileFormat(format), 1, tags);
            for (size_t offset = 0; offset < samples.size(); offset += kBlockFrames) {
                const size_t count = std::min(kBlockFrames, samples.size() - offset);
                writeFrames(file.get(), samples.data() + offset, static_cast<sf_count_t>(count));
            }
        }
        addFlacComments(path, samples, tags);
        return;
    }
    SoundFile file = openForWriting(path, sndfileFormat(format), 1, tags);
    if (format == AudioFormat::Ogg) {
        double quality = 0.3;
        // Encoder settings have to be in place before the first samples are written.
        sf_command(file.get(), SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    } else if (format == AudioFormat::Mp3) {
        int mode = SF_BITRATE_MODE_CONSTANT;
        double level = 0.8; // about 64 kbit/s: small files, still clean for tones
        sf_command(file.get(), SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        sf_command(file.get(), SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    for (size_t offset = 0; offset < samples.size(); offset += kBlockFrames) {
        const size_t count = std::min(kBlockFrames, samples.size() - offset);
        writeFrames(file.get(), samples.data() + offset, static_cast<sf_count_t>(count));
    }
}

// Two bytes a sample, one channel: 1 MB holds 524,288 samples, about 11.89 seconds.
double largeWavSeconds(int megabytes) { return static_cast<double>(megabytes) * 1024.0 * 1024.0 / 2.0 / kSampleRate; }

void writeLargeWav(const std::filesystem::path& path, int megabytes, const AudioTags& tags)
{
    // One second of a soft A, repeated: every period fits a second exactly (440 Hz), so the joins are clean.
    std::vector<float> second(kSampleRate);
    Oscillator tone{0, 440.0 / kSampleRate};
    for (float& sample : second) sample = tone.next() * 0.1f;

    SoundFile file = openForWriting(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, tags);
    // The header and tags take a few hundred bytes; the samples fill the rest of the size.
    auto frames = static_cast<size_t>(largeWavSeconds(megabytes) * kSampleRate) - 512;
    // Whole seconds are written until the remainder is shorter. For 1 MB, about 523,776 frames
    // make eleven full buffers and a last piece of some 38,676.
    while (frames > 0) {
        const size_t count = std::min(frames, second.size());
        writeFrames(file.get(), second.data(), static_cast<sf_count_t>(count));
        frames -= count;
    }
}

double writeLargeFlac(const std::filesystem::path& path, int megabytes, const AudioTags& tags)
{
    // This tone under noise costs FLAC about 6.8 of its 16 bits a sample (measured): about
    // 75 KB a second in stereo.
    constexpr double kBytesPerSecond = 2.0 * kSampleRate * 6.8 / 8.0;
    // The size is met only approximately, since it rests on the measured rate: 10 MB gives about
    // 140 seconds.
    const double seconds = static_cast<double>(megabytes) * 1024.0 * 1024.0 / kBytesPerSecond;
    SoundFile file = openForWriting(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, tags);
    Oscillator tone{0, 440.0 / kSampleRate};
    // A fixed start value makes the noise the same on every run.
    uint32_t noise = 0x12345678u;
    std::vector<float> block(2 * 4096);
    auto frames = static_cast<size_t>(seconds * kSampleRate);
    while (frames > 0) {
        const size_t count = std::min(frames, block.size() / 2);
        for (size_t i = 0; i < count; ++i) {
            noise = noise * 1664525u + 1013904223u; // a plain linear congruential generator
            // The upper 24 bits fit a float exactly; they become a value from -0.125 up to just
            // under 0.125, so tone and noise together stay within about 0.225.
            const float hiss = (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f) * 0.25f;
            const float value = tone.next() * 0.1f + hiss;
            block[2 * i] = value;
            // The right channel is the left one inverted, so mixing both down to mono cancels to
            // silence.
            block[2 * i + 1] = -value;
        }
        writeFrames(file.get(), block.data(), static_cast<sf_count_t>(count));
        frames -= count;
    }
    return seconds;
}

} // namespace corvane::server
