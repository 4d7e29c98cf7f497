#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>
#include <variant>

// The states of the one download holder that every song row shares; each names its file, so a
// row tells its own download from another's.
struct DownloadInitial {
    static constexpr const char* kind = "DownloadInitial";
};

struct DownloadLoading {
    static constexpr const char* kind = "DownloadLoading";
    QString fileId;
    std::optional<double> progress; // 0 to 1; absent until the total size is known
    QVariantMap toVariant() const
    {
        return {{QStringLiteral("fileId"), fileId},
                {QStringLiteral("progress"), progress ? QVariant(*progress) : QVariant()}};
    }
};

struct DownloadLoaded {
    static constexpr const char* kind = "DownloadLoaded";
    QString fileId;
    QVariantMap toVariant() const { return {{QStringLiteral("fileId"), fileId}}; }
};

struct DownloadDeleted {
    static constexpr const char* kind = "DownloadDeleted";
    QString fileId;
    QVariantMap toVariant() const { return {{QStringLiteral("fileId"), fileId}}; }
};

struct DownloadError {
    static constexpr const char* kind = "DownloadError";
    QString message;
    QString fileId; // the file whose download or removal failed
    QVariantMap toVariant() const { return {{QStringLiteral("message"), message}, {QStringLiteral("fileId"), fileId}}; }
};

using DownloadState = std::variant<DownloadInitial, DownloadLoading, DownloadLoaded, DownloadDeleted, DownloadError>;
