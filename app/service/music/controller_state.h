#pragma once

#include "model/song.h"
#include "service/api/artwork/artwork_data.h"
#include "service/music/media_item.h"
#include "service/music/repeat_mode.h"
#include "service/music/volume_levelling.h"

#include <QList>

#include <chrono>
#include <memory>
#include <optional>

enum class ProcessingState { idle, ready };

struct ControllerState;
using ControllerStatePtr = std::shared_ptr<const ControllerState>;

// One immutable snapshot of the player. Snapshots compare by identity: every emitted one is a
// new object and reaches every listener.
struct ControllerState {
    SongPtr currentSong; // absent: null
    std::optional<MediaItem> mediaItem;
    QList<MediaItem> queue;
    int queueIndex = -1;
    std::chrono::milliseconds position{0}; // at the last start or seek
    // Counts the jumps of the position: every start (also of the same song again, as repeat
    // one does), restart and seek, also to the position it already had.
    quint64 jumps = 0;
    // Counts the starts of an entry: each is a new pass of its song (repeat one, or a song
    // queued twice, passes again); a seek or a restart within the song is none.
    quint64 starts = 0;
    bool isPlaying = false;
    ArtworkData artworkData = ArtworkData::empty();
    ProcessingState processingState = ProcessingState::idle;
    // The listener's choices, kept in the settings file.
    bool shuffle = false;
    RepeatMode repeatMode = RepeatMode::Off;
    int volume = 100; // percent
    VolumeLevelling volumeLevelling = VolumeLevelling::Off;

    // Whether next and previous lead anywhere from the current entry.
    bool canGoNext() const
    {
        return queueIndex >= 0 && (queueIndex + 1 < queue.size() || repeatMode == RepeatMode::All);
    }
    bool canGoPrevious() const { return queueIndex >= 0; }

    static ControllerStatePtr initial() { return std::make_shared<const ControllerState>(); }

    // A copy with the given fields replaced; a field not given keeps its value, so none can be
    // set back to absent this way.
    struct Changes {
        SongPtr currentSong;
        std::optional<MediaItem> mediaItem;
        std::optional<QList<MediaItem>> queue;
        std::optional<int> queueIndex;
        std::optional<std::chrono::milliseconds> position;
        std::optional<quint64> jumps;
        std::optional<quint64> starts;
        std::optional<bool> isPlaying;
        std::optional<ArtworkData> artworkData;
        std::optional<ProcessingState> processingState;
        std::optional<bool> shuffle;
        std::optional<RepeatMode> repeatMode;
        std::optional<int> volume;
        std::optional<VolumeLevelling> volumeLevelling;
    };
    ControllerStatePtr copyWith(const Changes& c) const
    {
        auto s = std::make_shared<ControllerState>(*this);
        if (c.currentSong) s->currentSong = c.currentSong;
        if (c.mediaItem) s->mediaItem = c.mediaItem;
        if (c.queue) s->queue = *c.queue;
        if (c.queueIndex) s->queueIndex = *c.queueIndex;
        if (c.position) s->position = *c.position;
        if (c.jumps) s->jumps = *c.jumps;
        if (c.starts) s->starts = *c.starts;
        if (c.isPlaying) s->isPlaying = *c.isPlaying;
        if (c.artworkData) s->artworkData = *c.artworkData;
        if (c.processingState) s->processingState = *c.processingState;
        if (c.shuffle) s->shuffle = *c.shuffle;
        if (c.repeatMode) s->repeatMode = *c.repeatMode;
        if (c.volume) s->volume = *c.volume;
        if (c.volumeLevelling) s->volumeLevelling = *c.volumeLevelling;
        return s;
    }
};
