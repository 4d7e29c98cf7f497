#pragma once

#include <optional>

// The ReplayGain values a server gives for a song (OpenSubsonic "replayGain"): gains in dB,
// peaks as a share of full scale (1.0); each may be missing.
struct ReplayGain {
    std::optional<double> trackGain, albumGain, trackPeak, albumPeak, fallbackGain;

    bool isEmpty() const { return !trackGain && !albumGain && !fallbackGain; }
    bool operator==(const ReplayGain&) const = default;
};
