#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

enum class ArtQuality { hq, lq };

// "ArtQuality.hq" / "ArtQuality.lq".
inline QString toString(ArtQuality q)
{
    return q == ArtQuality::hq ? QStringLiteral("ArtQuality.hq") : QStringLiteral("ArtQuality.lq");
}
// The name the server and the disk layout use: "hq" / "lq".
inline QString qualityName(ArtQuality q) { return q == ArtQuality::hq ? QStringLiteral("hq") : QStringLiteral("lq"); }

// The cover files of one album on disk and the colours the player paints with. Immutable.
struct ArtworkData {
    std::optional<QString> hqFile; // absolute paths
    std::optional<QString> lqFile;
    QColor lightMutedColor{0x9E9E9E};
    QColor dominantColor{0x9E9E9E};
    QColor contrastColor{Qt::white};

    // No files, grey colours, white contrast.
    static const ArtworkData& empty()
    {
        static const ArtworkData e;
        return e;
    }

    const std::optional<QString>& file(ArtQuality q) const { return q == ArtQuality::hq ? hqFile : lqFile; }

    // {hqFile, lqFile: file URLs or "", lightMutedColor, dominantColor, contrastColor}, for QML.
    QVariantMap toVariant() const
    {
        auto url = [](const std::optional<QString>& f) { return f ? QUrl::fromLocalFile(*f) : QUrl(); };
        return {{QStringLiteral("hqFile"), url(hqFile)},
                {QStringLiteral("lqFile"), url(lqFile)},
                {QStringLiteral("lightMutedColor"), lightMutedColor},
                {QStringLiteral("dominantColor"), dominantColor},
                {QStringLiteral("contrastColor"), contrastColor}};
    }
};
