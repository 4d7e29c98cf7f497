/*
 * Builds a shared file record from a JSON object, rejecting a non-object before any member is
 * read, and gives QML a map with lower-case keys.
 */
#include "model/remote_file.h"

#include "model/record_json.h"

RemoteFilePtr RemoteFile::fromJson(const nlohmann::json& json)
{
    constexpr const char* record = "RemoteFile";
    record_json::requireObject(json, record);
    return std::make_shared<const RemoteFile>(record_json::requireString(json, "ID", record),
                                              record_json::requireString(json, "Format", record));
}

QVariantMap RemoteFile::toVariant() const { return {{QStringLiteral("id"), id}, {QStringLiteral("format"), format}}; }
