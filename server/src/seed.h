#pragma once

#include "store.h"

namespace corvane::server {

// Fills the catalogue on first start: artists, albums with covers, and songs with real audio files.
// Does nothing when the catalogue is already there; an interrupted run is started over.
void seedCatalogue(Store& store);

// Adds (once) a song whose single WAV file is about `megabytes` MiB, for transfer benchmarks.
void ensureLargeSong(Store& store, int megabytes);
// The same with a FLAC file ("Large FLAC (N MB)").
void ensureLargeFlacSong(Store& store, int megabytes);

} // namespace corvane::server
