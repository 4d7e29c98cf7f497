#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The playing time a song file's own header states (read with TagLib); none when it states
// none. Throws AppError when the file is missing or its tags cannot be read. A file still
// arriving is read as far as it has come: its header lies at its start.
std::optional<std::chrono::milliseconds> readDuration(const QString& path);
