/*
 * Loads one album's low-quality cover and reports progress as states: loading first, then the file
 * or an error.
 */
#include "service/api/artwork/artwork_cubit.h"

#include "app_context.h"

#include <QPointer>

ArtworkCubit::ArtworkCubit(QObject* parent)
    : Cubit(ArtworkInitial{}, parent), m_repository(AppContext::get().artworkRepository)
{
}

ArtworkCubit::ArtworkCubit(ArtworkRepository& repository, QObject* parent)
    : Cubit(ArtworkInitial{}, parent), m_repository(&repository)
{
}

QCoro::Task<> ArtworkCubit::loadImageTask(QString id)
{
    // The file path is derived from the server's folder and the id, so the same id under another
    // server's folder loads again.
    if (const auto* visible = as<ArtworkVisible>();
        visible && m_repository && visible->file == m_repository->getAbsolutePath(id, ArtQuality::lq))
        co_return; // this cover is already shown
    emitState(ArtworkLoading{});
    if (!m_repository) {
        emitState(ArtworkError{QStringLiteral("Exception: No artwork service")});
        co_return;
    }
    // The cubit can be destroyed during the wait, so no member is touched until this pointer is
    // checked.
    QPointer<ArtworkCubit> self(this); // the thumbnail may be gone when the cover arrives
    const Result<ArtworkData> result = co_await m_repository->getArtworkData(id, ArtQuality::lq);
    if (!self) co_return;
    if (result.isError()) emitState(ArtworkError{result.error().toString()});
    else if (result.value().lqFile) emitState(ArtworkVisible{*result.value().lqFile});
    else emitState(ArtworkError{QString()});
}
