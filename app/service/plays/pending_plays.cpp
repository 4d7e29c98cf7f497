/*
 * Mirrors one JSON file of plays in memory. Reading and editing start with load(), which goes back
 * to the disk only when the path given by the location has changed. Edits build a new list and
 * hand it to save(), which commits the file before it replaces the list in memory.
 */
#include "service/plays/pending_plays.h"

#include "util/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

void PendingPlays::load()
{
    const QString path = location();
    // A change made to the same file by other means is not noticed, as the path alone decides
    // whether to read again.
    if (m_read && path == m_loaded) return;
    m_read = true;
    m_loaded = path;
    m_plays.clear();
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlays) << "cannot read the pending plays in" << path;
        return;
    }
    const nlohmann::json json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    // Parsing runs without exceptions: broken text gives a discarded value, which is not an array
    // and ends here with an empty list.
    if (!json.is_array()) {
        qCWarning(lcPlays) << "the pending plays in" << path << "cannot be read; starting afresh";
        return;
    }
    for (const nlohmann::json& entry : json)
        if (const std::optional<Play> play = Play::fromJson(entry)) m_plays.append(*play);
}

const QList<Play>& PendingPlays::plays()
{
    load();
    return m_plays;
}

bool PendingPlays::save(const QList<Play>& plays)
{
    if (m_loaded.isEmpty()) return false;
    QDir().mkpath(QFileInfo(m_loaded).absolutePath());
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const Play& play : plays) json.push_back(play.toJson());
    QSaveFile file(m_loaded);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(json.dump())) < 0 || !file.commit()) {
        qCWarning(lcPlays) << "cannot write the pending plays to" << m_loaded << ":" << file.errorString();
        return false;
    }
    m_plays = plays;
    return true;
}

bool PendingPlays::append(const Play& play)
{
    load();
    // Edited as a copy, so that a failed write leaves m_plays matching the old file.
    QList<Play> plays = m_plays;
    plays.append(play);
    return save(plays);
}

bool PendingPlays::removeFirst(int count)
{
    load();
    QList<Play> plays = m_plays;
    // The count is capped: asked to remove 5 of 3 plays, this removes 3 and writes an empty array.
    plays.remove(0, std::min<qsizetype>(count, plays.size()));
    return save(plays);
}
