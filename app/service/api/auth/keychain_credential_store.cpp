#include "service/api/auth/keychain_credential_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

using Outcome = CredentialStore::Outcome;
using Status = CredentialStore::Status;

template <typename Job>
Job* prepare(Job* job, const QString& key)
{
    job->setAutoDelete(true); // also when we stop waiting: the job removes itself if it ever ends
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for it, at most `timeout`. `onDone` reads the finished job.
template <typename Job, typename OnDone>
QCoro::Task<Outcome> run(Job* job, std::chrono::milliseconds timeout, OnDone onDone)
{
    auto finished = qCoro(static_cast<QKeychain::Job*>(job), &QKeychain::Job::finished, timeout);
    job->start();
    // Awaited into a local: GCC 12 leaks the awaited task when co_await sits in an if condition.
    const std::optional<QKeychain::Job*> answered = co_await std::move(finished);
    if (!answered)
        co_return Outcome{Status::Unavailable, {}, QStringLiteral("the secret store did not answer in time")};
    switch (job->error()) {
    case QKeychain::NoError: co_return onDone(job);
    case QKeychain::EntryNotFound: co_return Outcome{Status::NotFound, {}, {}};
    default: co_return Outcome{Status::Unavailable, {}, job->errorString()};
    }
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{
}

QCoro::Task<Outcome> KeychainCredentialStore::read(QString key)
{
    auto* job = prepare(new QKeychain::ReadPasswordJob(m_service), key);
    co_return co_await run(job, m_timeout, [](QKeychain::ReadPasswordJob* j) {
        return Outcome{Status::Ok, j->textData(), {}};
    });
}

QCoro::Task<Outcome> KeychainCredentialStore::write(QString key, QString secret)
{
    auto* job = prepare(new QKeychain::WritePasswordJob(m_service), key);
    job->setTextData(secret);
    co_return co_await run(job, m_timeout, [](QKeychain::WritePasswordJob*) { return Outcome{}; });
}

QCoro::Task<Outcome> KeychainCredentialStore::remove(QString key)
{
    auto* job = prepare(new QKeychain::DeletePasswordJob(m_service), key);
    co_return co_await run(job, m_timeout, [](QKeychain::DeletePasswordJob*) { return Outcome{}; });
}
