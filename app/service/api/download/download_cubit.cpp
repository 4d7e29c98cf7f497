#include "service/api/download/download_cubit.h"

#include "app_context.h"

#include <QPointer>

#include <memory>

DownloadCubit* DownloadCubit::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().downloadCubit);
}

QCoro::Task<> DownloadCubit::downloadAndPrepareFileTask(RemoteFilePtr file)
{
    if (!file) co_return;
    const QString fileId = file->id;
    emitState(DownloadLoading{fileId, std::nullopt});
    QPointer<DownloadCubit> self(this);
    try {
        // A named callback: a lambda written inside the co_await expression would be a
        // temporary of it, which g++ 12 destroys twice.
        // At most one state per whole percent (and the last one): every state reaches each
        // row on screen, while the body arrives in thousands of small pieces.
        auto shown = std::make_shared<double>(0.0);
        const DownloadRepository::Progress progress = [self, fileId, shown](qint64 received, qint64 total) {
            if (total < 0 || !self) return; // the size is not known: no progress to show
            const double fraction = total == 0 ? 1.0 : double(received) / double(total);
            if (fraction < 1.0 && fraction - *shown < 0.01) return;
            *shown = fraction;
            self->emitState(DownloadLoading{fileId, fraction});
        };
        co_await m_repository.downloadFile(file, progress);
        if (self) emitState(DownloadLoaded{fileId});
    } catch (const std::exception& e) {
        if (self) emitState(DownloadError{QString::fromUtf8(e.what())});
    }
}

QCoro::Task<> DownloadCubit::deleteFileTask(RemoteFilePtr file)
{
    if (!file) co_return;
    QPointer<DownloadCubit> self(this);
    try {
        co_await m_repository.deleteFile(file);
        if (self) emitState(DownloadDeleted{file->id});
    } catch (const std::exception& e) {
        if (self) emitState(DownloadError{QString::fromUtf8(e.what())});
    }
}
