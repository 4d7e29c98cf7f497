#include "service/api/playlists/playlists_api.h"

#include "model/record_text_reader.h"
#include "service/api/path_ids.h"
#include "service/http/http_client.h"

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsApi::getRootPlaylistFolder(QString userId)
{
    const QString error = QStringLiteral("Error parsing: ");
    if (const auto unusable = unusablePathId({userId})) co_return Result<PlaylistFolderPtr>::err(error + *unusable);
    const HttpResult result =
        co_await m_http.get(QStringLiteral("/api/users/") + pathSegment(userId) + QStringLiteral("/folders"));
    if (!result.ok()) co_return Result<PlaylistFolderPtr>::err(error + result.error().messageOrNull());
    try {
        co_return Result<PlaylistFolderPtr>::ok(record_text::readPlaylistFolder(result.response().body));
    } catch (const std::exception& e) {
        co_return Result<PlaylistFolderPtr>::err(error + QString::fromUtf8(e.what()));
    }
}
