#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "model/replay_gain.h"

#include <optional>

// How the player evens out the loudness of songs, by the ReplayGain values of their files:
// not at all, song by song (track gain), or album by album (album gain, so that an album keeps
// its own quiet and loud songs). QML reads it as VolumeLevelling.Off, .BySong, .ByAlbum.
namespace VolumeLevellings {
Q_NAMESPACE
QML_NAMED_ELEMENT(VolumeLevelling)
enum class VolumeLevelling { Off, BySong, ByAlbum };
Q_ENUM_NS(VolumeLevelling)
} // namespace VolumeLevellings

using VolumeLevelling = VolumeLevellings::VolumeLevelling;

// The gain (dB) to apply to a file without ReplayGain tags from the values a server gives, for
// `levelling`: the song's (album's) gain, else the other one, else the fallback gain, lowered
// so that the peak does not clip; none when Off or unknown.
std::optional<double> levellingGain(const ReplayGain& values, VolumeLevelling levelling);
