/*
 * Defines the logging categories that logging.h declares; Qt's logging rules can switch each one
 * on or off by its dotted name.
 */
#include "util/logging.h"

Q_LOGGING_CATEGORY(lcApp, "corvane.app")
Q_LOGGING_CATEGORY(lcHttp, "corvane.http")
Q_LOGGING_CATEGORY(lcSettings, "corvane.settings")
Q_LOGGING_CATEGORY(lcAuth, "corvane.auth")
Q_LOGGING_CATEGORY(lcLibrary, "corvane.library")
Q_LOGGING_CATEGORY(lcPlayer, "corvane.player")
Q_LOGGING_CATEGORY(lcDiscord, "corvane.discord")
Q_LOGGING_CATEGORY(lcArtwork, "corvane.artwork")
Q_LOGGING_CATEGORY(lcPlays, "corvane.plays")
