#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <variant>

// The states of one cover thumbnail.
struct ArtworkInitial {
    static constexpr const char* kind = "ArtworkInitial";
};

struct ArtworkLoading {
    static constexpr const char* kind = "ArtworkLoading";
};

struct ArtworkVisible {
    static constexpr const char* kind = "ArtworkVisible";
    QString file; // the low-quality cover on disk
    // `source` is the file's URL, ready for Image.source.
    QVariantMap toVariant() const
    {
        return {{QStringLiteral("file"), file}, {QStringLiteral("source"), QUrl::fromLocalFile(file)}};
    }
};

struct ArtworkError {
    static constexpr const char* kind = "ArtworkError";
    QString message;
    QVariantMap toVariant() const { return {{QStringLiteral("message"), message}}; }
};

using ArtworkState = std::variant<ArtworkInitial, ArtworkLoading, ArtworkVisible, ArtworkError>;
