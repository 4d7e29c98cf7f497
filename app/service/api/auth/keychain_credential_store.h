#pragma once

#include "service/api/auth/credential_store.h"

#include <chrono>

// The operating system's secret store through QtKeychain (Secret Service on Linux, Credential
// Manager on Windows). Entries are kept under `service`; nothing ever falls back to a plain
// file. Every job has a time limit: a locked keyring can otherwise wait forever on a prompt.
class KeychainCredentialStore : public CredentialStore {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};

    explicit KeychainCredentialStore(QString service, std::chrono::milliseconds timeout = kDefaultTimeout);

    QCoro::Task<Outcome> read(QString key) override;
    QCoro::Task<Outcome> write(QString key, QString secret) override;
    QCoro::Task<Outcome> remove(QString key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};
