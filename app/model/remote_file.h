#pragma once

#include <QString>
#include <QVariantMap>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <memory>
#include <optional>

class RemoteFile;
using RemoteFilePtr = std::shared_ptr<const RemoteFile>;

// One stored audio file of a song on the server. Immutable; shared by pointer, and two files
// are the same only when they are the same object.
class RemoteFile {
public:
    RemoteFile(QString id, QString format) : id(std::move(id)), format(std::move(format)) { }
    RemoteFile(const RemoteFile&) = delete;
    RemoteFile& operator=(const RemoteFile&) = delete;

    // Reads {"ID": text, "Format": text}; throws RecordFormatError on any other shape.
    static RemoteFilePtr fromJson(const nlohmann::json& json);

    // {id, format}, for QML.
    QVariantMap toVariant() const;

    const QString id;
    const QString format; // also the extension of the local file

    // The name of the local copy of the file, id + "." + format (defined with the download
    // service, remote_file_local.cpp). Which folder it lies in depends on the server it came
    // from (ServerStorage::songFilePath).
    QString fileName() const;
    // False when the id or the format could not be a plain file name inside the download
    // folder (empty, a path separator, "..", a control character): such a file is never
    // downloaded and never counts as on disk.
    bool hasSafeLocalName() const;
};
