/*
 * Chooses one ReplayGain value for a file and caps it by the matching peak.
 */
#include "service/music/volume_levelling.h"

#include <algorithm>
#include <cmath>

std::optional<double> levellingGain(const ReplayGain& v, VolumeLevelling levelling)
{
    if (levelling == VolumeLevelling::Off) return std::nullopt;
    const bool byAlbum = levelling == VolumeLevelling::ByAlbum;
    std::optional<double> gain = byAlbum ? v.albumGain : v.trackGain;
    std::optional<double> peak = byAlbum ? v.albumPeak : v.trackPeak;
    if (!gain) {
        gain = byAlbum ? v.trackGain : v.albumGain;
        // The peak moves with the gain, so the cap below never mixes a track value with an album
        // value.
        peak = byAlbum ? v.trackPeak : v.albumPeak;
    }
    if (!gain) {
        gain = v.fallbackGain;
        peak.reset();
    }
    if (!gain || !std::isfinite(*gain)) return std::nullopt;
    // The cap is the gain that brings the peak to exactly 1.0: a peak of 0.8 allows about 1.94 dB,
    // so a gain of 5 becomes 1.94, while -3 stays.
    if (peak && *peak > 0 && std::isfinite(*peak)) gain = std::min(*gain, -20.0 * std::log10(*peak));
    return gain;
}
