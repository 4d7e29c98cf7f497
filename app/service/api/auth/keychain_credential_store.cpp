#include "service/api/auth/keychain_credential_store.h"

#include <QCoroTimer>
#include <QTimer>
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
//
// A store that refuses at once finishes the job inside start(), and the job deletes itself
// soon after it finished: its outcome is read in a handler connected before the start, and the
// wait is on a timer of our own, which the handler fires early. Waiting on the job's own signal
// missed such an answer and then lost its time limit with the job, so the caller waited forever.
template <typename Job, typename OnDone>
QCoro::Task<Outcome> run(Job* job, std::chrono::milliseconds timeout, OnDone onDone)
{
    QTimer wait;
    wait.setSingleShot(true);
    std::optional<Outcome> outcome;
    QObject::connect(job, &QKeychain::Job::finished, &wait, [&outcome, &wait, job, onDone](QKeychain::Job*) {
        switch (job->error()) {
        case QKeychain::NoError: outcome = onDone(job); break;
        case QKeychain::EntryNotFound: outcome = Outcome{Status::NotFound, {}, {}}; break;
        default: outcome = Outcome{Status::Unavailable, {}, job->errorString()}; break;
        }
        wait.start(0);
    });
    wait.start(timeout);
    job->start();
    co_await wait;
    if (!outcome) co_return Outcome{Status::Unavailable, {}, QStringLiteral("the secret store did not answer in time")};
    co_return *outcome;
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
