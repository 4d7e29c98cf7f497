#pragma once

#include <QString>

#include <QCoroTask>

// The user's store for secrets (the session token lives here and nowhere else). A small
// interface of the app's own, so the platform's store stays behind one seam.
class CredentialStore {
public:
    enum class Status {
        Ok, // done; for a read, `secret` holds the entry
        NotFound, // there is no such entry
        Unavailable, // the store could not be reached, refused, or did not answer in time
    };
    struct Outcome {
        Status status = Status::Ok;
        QString secret; // reads only
        QString reason; // why the store was unavailable; never contains a secret
    };

    virtual ~CredentialStore() = default;

    virtual QCoro::Task<Outcome> read(QString key) = 0;
    virtual QCoro::Task<Outcome> write(QString key, QString secret) = 0;
    virtual QCoro::Task<Outcome> remove(QString key) = 0;
};
