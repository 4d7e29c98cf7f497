/*
 * Submits a music request and publishes its course as states: submitting, then success or a
 * failure with the error's text.
 */
#include "service/api/requests/requests_cubit.h"

#include "app_context.h"

#include <QPointer>

RequestsCubit* RequestsCubit::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().requestsCubit);
}

QCoro::Task<> RequestsCubit::submitRequestTask(QString message, QString category)
{
    if (message.trimmed().isEmpty()) co_return;
    emitState(RequestsSubmitting{});
    QPointer<RequestsCubit> self(this);
    const Result<void> result = co_await m_repository.submitMailRequest(message, category);
    // The cubit may be destroyed during the wait, so the pointer is tested before emitState
    // touches it.
    if (!self) co_return;
    if (result.isOk()) emitState(RequestsSuccess{});
    else emitState(RequestsFailure{result.error().toString()});
}
