/*
 * Relays the download service's signals to the screens as states and passes their commands on to
 * it. Outcomes arrive through the constructor's connections rather than from the tasks; only a
 * removal that throws is reported by its task directly.
 */
#include "service/api/download/download_cubit.h"

#include "app_context.h"
#include "util/app_error.h"

#include <QPointer>

DownloadCubit* DownloadCubit::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().downloadCubit);
}

DownloadCubit::DownloadCubit(DownloadService& service, QObject* parent)
    : Cubit(DownloadInitial{}, parent), m_service(service)
{
    connect(&m_service, &DownloadService::fileChanged, this, [this](const QString& fileId) {
        // m_pending is the count last announced. With three files pending, progress on one
        // compares 3 with 3 and stays silent; a fourth file makes it 4 and signals.
        if (m_pending != m_service.pendingCount()) {
            m_pending = m_service.pendingCount();
            Q_EMIT pendingChanged();
        }
        const DownloadService::FileState state = m_service.fileState(fileId);
        // A file in another status, such as waiting, changes at most the count here and emits no
        // state.
        if (state.status == DownloadService::Status::Downloading) emitState(DownloadLoading{fileId, state.progress()});
    });
    connect(&m_service, &DownloadService::fileFinished, this,
            [this](const QString& fileId, bool ok, const QString& error) {
                if (ok) emitState(DownloadLoaded{fileId});
                else emitState(DownloadError{error, fileId});
            });
    connect(&m_service, &DownloadService::fileRemoved, this,
            [this](const QString& fileId) { emitState(DownloadDeleted{fileId}); });
}

QCoro::Task<> DownloadCubit::downloadAndPrepareFileTask(RemoteFilePtr file, SongPtr song)
{
    if (!file) co_return;
    // (A file whose name could reach outside the download folder fails in the repository,
    // before any request, and is reported as any failed download.)
    co_await m_service.ensureOnDisk(file, false, song); // reports through the states above
}

QCoro::Task<> DownloadCubit::deleteFileTask(RemoteFilePtr file)
{
    if (!file) co_return;
    // The cubit may be destroyed during the wait, so the handler checks this pointer before it
    // touches any member.
    QPointer<DownloadCubit> self(this);
    try {
        // Success emits nothing here: DownloadDeleted comes from the fileRemoved connection.
        co_await m_service.remove(file);
    } catch (const std::exception& e) {
        if (self) emitState(DownloadError{QString::fromUtf8(e.what()), file->id});
    }
}

int DownloadCubit::downloadAll(const PlaylistRef& playlist)
{
    // A reference without a playlist behind it queues nothing and counts as 0.
    if (!playlist.playlist()) return 0;
    return m_service.downloadAll(playlist.id(), playlist.playlist()->songs);
}
