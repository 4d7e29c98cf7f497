/*
 * Runs database work on a single thread and keeps the file's schema up to date. Callers queue
 * calls to a context object living on that thread, so a change of path and the work around it take
 * effect in the order they were asked for. The worker holds the connection and is used only from
 * those calls, since a Qt SQL connection belongs to the thread that made it. Opening a file also
 * migrates it.
 */
#include "service/library/library_database.h"

#include "util/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Each version's statements, in order: version N is reached by running migrations()[N - 1].
const QList<QStringList>& migrations()
{
    // A file that has reached version N never runs the first N steps again, so changes go in as a
    // new step at the end, together with a higher kSchemaVersion. In step 2 a row's presence is
    // the star, and the kind is part of the key so that a song and an album with the same id stay
    // apart.
    static const QList<QStringList> steps{
        // 1: the catalogue as last seen.
        {QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
         QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"),
         QStringLiteral("CREATE TABLE artists (id TEXT PRIMARY KEY, name TEXT NOT NULL, index_letter TEXT NOT NULL "
                        "DEFAULT '', position INTEGER, album_count INTEGER NOT NULL DEFAULT 0, cover_art TEXT NOT "
                        "NULL DEFAULT '')"),
         QStringLiteral("CREATE INDEX artists_position ON artists (position)"),
         QStringLiteral("CREATE TABLE albums (id TEXT PRIMARY KEY, name TEXT NOT NULL, artist TEXT NOT NULL DEFAULT "
                        "'', artist_id TEXT NOT NULL DEFAULT '', cover_art TEXT NOT NULL DEFAULT '', genre TEXT NOT "
                        "NULL DEFAULT '', year INTEGER NOT NULL DEFAULT 0, song_count INTEGER NOT NULL DEFAULT 0, "
                        "duration INTEGER NOT NULL DEFAULT 0)"),
         QStringLiteral("CREATE INDEX albums_artist ON albums (artist_id)"),
         QStringLiteral("CREATE TABLE songs (id TEXT PRIMARY KEY, title TEXT NOT NULL, album TEXT NOT NULL DEFAULT "
                        "'', album_id TEXT NOT NULL DEFAULT '', artist TEXT NOT NULL DEFAULT '', artist_id TEXT NOT "
                        "NULL DEFAULT '', cover_art TEXT NOT NULL DEFAULT '', suffix TEXT NOT NULL DEFAULT '', track "
                        "INTEGER NOT NULL DEFAULT 0, disc INTEGER NOT NULL DEFAULT 0, duration INTEGER NOT NULL "
                        "DEFAULT 0, year INTEGER NOT NULL DEFAULT 0, genre TEXT NOT NULL DEFAULT '', position "
                        "INTEGER NOT NULL DEFAULT 0)"),
         QStringLiteral("CREATE INDEX songs_album ON songs (album_id, position)"),
         QStringLiteral("CREATE TABLE genres (name TEXT PRIMARY KEY, album_count INTEGER NOT NULL DEFAULT 0, "
                        "song_count INTEGER NOT NULL DEFAULT 0)")},
        // 2: the user's stars and ratings, by kind of item (0 song, 1 album, 2 artist).
        {QStringLiteral("CREATE TABLE stars (kind INTEGER NOT NULL, id TEXT NOT NULL, PRIMARY KEY (kind, id))"),
         QStringLiteral("CREATE TABLE ratings (kind INTEGER NOT NULL, id TEXT NOT NULL, rating INTEGER NOT NULL, "
                        "PRIMARY KEY (kind, id))")},
        // 3: the album lists in the server's order, page by page.
        {QStringLiteral("CREATE TABLE album_lists (list TEXT NOT NULL, position INTEGER NOT NULL, album_id TEXT NOT "
                        "NULL, PRIMARY KEY (list, position))")},
        // 4: the lyrics read for each song: synced or plain, their language, and the lines as a
        // JSON list of [start in ms, text].
        {QStringLiteral("CREATE TABLE lyrics (song_id TEXT PRIMARY KEY, synced INTEGER NOT NULL, language TEXT NOT "
                        "NULL DEFAULT '', lines TEXT NOT NULL)")},
    };
    return steps;
}

} // namespace

struct LibraryDatabase::Worker {
    // Connection names are shared by the whole process; a unique one keeps two instances from
    // replacing each other's connection.
    QString connection = QStringLiteral("library-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString path; // of the open database
    bool opened = false;

    QSqlDatabase database() { return opened ? QSqlDatabase::database(connection, false) : QSqlDatabase(); }
    void close()
    {
        if (!opened) return;
        {
            // The handle must be gone before removeDatabase(), which otherwise finds the
            // connection still in use; hence the inner block.
            QSqlDatabase db = QSqlDatabase::database(connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        opened = false;
    }
    void use(const QString& next)
    {
        if (next == path && (opened || next.isEmpty())) return;
        close();
        path = next;
        if (path.isEmpty()) return;
        QString error;
        QSqlDatabase db = LibraryDatabase::open(path, connection, &error);
        opened = db.isValid() && db.isOpen();
        if (!opened) {
            qCWarning(lcLibrary) << "the local library cannot be opened:" << error;
            QSqlDatabase::removeDatabase(connection);
        }
    }
};

LibraryDatabase::LibraryDatabase(QObject* parent) : QObject(parent), m_worker(std::make_shared<Worker>())
{
    m_thread.setObjectName(QStringLiteral("library database"));
    // Has no parent, because Qt cannot move an object with a parent to another thread.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

LibraryDatabase::~LibraryDatabase()
{
    QMetaObject::invokeMethod(
        m_context, [worker = m_worker] { worker->close(); }, Qt::QueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Calls that have not run by now are dropped with their receiver. That destroys their promise,
    // which releases a waiting run() with a default value.
    delete m_context; // its thread has ended
}

void LibraryDatabase::usePath(const QString& path)
{
    // A repeated path queues nothing, so a file that failed to open is not tried again until the
    // path has changed in between. m_path changes at once, before the worker has opened anything.
    if (path == m_path) return;
    m_path = path;
    QMetaObject::invokeMethod(
        m_context, [worker = m_worker, path] { worker->use(path); }, Qt::QueuedConnection);
}

void LibraryDatabase::post(std::function<void(QSqlDatabase&)> work)
{
    QMetaObject::invokeMethod(
        m_context,
        [worker = m_worker, work = std::move(work)] {
            QSqlDatabase db = worker->database();
            work(db);
        },
        Qt::QueuedConnection);
}

void LibraryDatabase::finishWork()
{
    // The empty call runs behind everything queued before it, and the caller blocks until then.
    // Calling this on the database thread itself would deadlock.
    QMetaObject::invokeMethod(
        m_context, [] {}, Qt::BlockingQueuedConnection);
}

QSqlDatabase LibraryDatabase::open(const QString& path, const QString& connection, QString* error)
{
    // SQLite creates a missing file but not its folders. After a failure below, the connection
    // name stays registered and the caller removes it, as Worker::use() does.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        if (error) *error = db.lastError().text();
        return QSqlDatabase();
    }
    QSqlQuery pragma(db);
    // Set before migrating, as SQLite cannot switch to WAL inside a transaction. With WAL, NORMAL
    // syncs less often: a power cut may lose the last commits but does not corrupt the file.
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (!migrate(db, kSchemaVersion, error)) {
        db.close();
        return QSqlDatabase();
    }
    return db;
}

int LibraryDatabase::versionOf(QSqlDatabase& db)
{
    QSqlQuery query(db);
    // A new file has no schema_version table, so the query fails and the version is 0.
    if (!query.exec(QStringLiteral("SELECT version FROM schema_version")) || !query.next()) return 0;
    return query.value(0).toInt();
}

bool LibraryDatabase::migrate(QSqlDatabase& db, int version, QString* error)
{
    // The version reached is also the index of the next step: a file at 2 runs migrations()[2], is
    // marked 3, then runs [3] and is marked 4.
    const int newest = std::min<int>(version, int(migrations().size()));
    int at = versionOf(db);
    if (at > kSchemaVersion) {
        // Written by a newer program: used as it is, since every change only adds to it.
        return true;
    }
    while (at < newest) {
        // The tables and the new version number are committed together, so a failed step leaves
        // the file at the last finished version, from which the next open goes on.
        db.transaction();
        QSqlQuery query(db);
        for (const QString& statement : migrations()[at]) {
            if (!query.exec(statement)) {
                if (error) *error = query.lastError().text();
                db.rollback();
                return false;
            }
        }
        ++at;
        query.prepare(QStringLiteral("UPDATE schema_version SET version = ?"));
        query.addBindValue(at);
        if (!query.exec() || !db.commit()) {
            if (error) *error = query.lastError().text();
            db.rollback();
            return false;
        }
    }
    return true;
}
