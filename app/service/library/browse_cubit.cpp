/*
 * Notifies of a new repository without starting a load, and decides whether a failure leaves the
 * page readable or replaces it.
 */
#include "service/library/browse_cubit.h"

void BrowseCubit::setRepository(CatalogueRepository* repository)
{
    if (repository == m_repository) return;
    m_repository = repository;
    Q_EMIT repositoryChanged();
}

void BrowseCubit::failed(const AppException& error)
{
    // With nothing shown yet, even an unreachable server gives Error, as there is no content to
    // keep.
    if (error.isServerUnreachable() && m_shown) emitState({BrowseStatus::Loaded, error.toString(), true});
    else emitState({BrowseStatus::Error, error.toString(), false});
}
