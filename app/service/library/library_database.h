#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <QCoroFuture>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The local library: one SQLite file per server and user (Qt SQL's QSQLITE driver), in WAL
// mode, brought to the newest schema by forward migrations when opened. All of its work runs on
// one thread of its own, in the order it was asked for: callers on the UI thread await the
// outcome and never wait for the disk.
class LibraryDatabase : public QObject {
    Q_OBJECT
public:
    // The newest schema; each version adds to the one before it (see migrations()).
    static constexpr int kSchemaVersion = 4;

    explicit LibraryDatabase(QObject* parent = nullptr);
    ~LibraryDatabase() override;

    // The file the following work uses; an empty path: none (work then gets a closed
    // database: reads find nothing, writes do nothing). A new path closes the old file.
    void usePath(const QString& path);
    QString path() const { return m_path; }

    // Runs `work` on the database thread with the database open at the current path (closed
    // when there is none or it could not be opened) and gives back its value; a default value
    // when the database went away first.
    template <typename T>
    QCoro::Task<T> run(std::function<T(QSqlDatabase&)> work)
    {
        auto value = std::make_shared<std::optional<T>>();
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> done = promise->future();
        promise->start();
        post([work = std::move(work), value, promise](QSqlDatabase& db) {
            *value = work(db);
            promise->finish();
        });
        co_await done;
        co_return value->has_value() ? std::move(**value) : T{};
    }
    // Waits for the work asked so far (tests, and the end of a run).
    void finishWork();

    // Opens (creating) the file at `path` under `connection` on the calling thread and
    // migrates it; an invalid database when it cannot be opened or migrated.
    static QSqlDatabase open(const QString& path, const QString& connection, QString* error = nullptr);
    // The schema version a database has (0: none yet).
    static int versionOf(QSqlDatabase& db);
    // Brings the database forward to `version` (kSchemaVersion unless a test builds an older
    // one), one migration after the other, each in its own transaction.
    static bool migrate(QSqlDatabase& db, int version = kSchemaVersion, QString* error = nullptr);

private:
    void post(std::function<void(QSqlDatabase&)> work);

    struct Worker;
    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread
    std::shared_ptr<Worker> m_worker; // touched on m_thread only
    QString m_path;
};
