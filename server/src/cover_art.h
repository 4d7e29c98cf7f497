#pragma once

#include <cstdint>
#include <filesystem>

namespace corvane::server {

enum class CoverStyle { Rings, Spiral, Waves, Mountains, Dots, Grid, Stripes, Marble };

// Draws an album cover whose dominant colour is `rgb` (0xRRGGBB) and writes it twice as JPEG:
// 600x600 to `highQuality` and 96x96 to `lowQuality`.
void writeCover(const std::filesystem::path& highQuality, const std::filesystem::path& lowQuality, uint32_t rgb,
                CoverStyle style);

} // namespace corvane::server
