#include "service/music/media_session.h"

#include <QtGlobal>

#ifndef Q_OS_LINUX
// Platforms without a media session the program publishes to (the Windows desktop).
std::unique_ptr<MediaSession> createPlatformMediaSession(const MediaSessionConfig&)
{
    return std::make_unique<SilentMediaSession>();
}
#endif
