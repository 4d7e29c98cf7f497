#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What happens when a song of the queue ends: off stops after the last song, all starts the
// queue again, one plays the same song again. QML reads it as RepeatMode.Off, .All, .One.
namespace RepeatModes {
Q_NAMESPACE
QML_NAMED_ELEMENT(RepeatMode)
enum class RepeatMode { Off, All, One };
Q_ENUM_NS(RepeatMode)
} // namespace RepeatModes

using RepeatMode = RepeatModes::RepeatMode;
