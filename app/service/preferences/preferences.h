#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// The per-user key-value store: an INI file in the user's configuration folder, read into
// memory when opened. A write changes the in-memory copy at once; its task completes when the
// file has been written (atomically: a temporary file renamed over the old one).
class Preferences {
public:
    // Opens the store at its standard place, or at `filePath` (tests).
    static std::unique_ptr<Preferences> open(const QString& filePath = {});

    QString filePath() const { return m_settings->fileName(); }
    bool contains(const QString& key) const { return m_settings->contains(key); }
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;

    QCoro::Task<bool> setString(const QString& key, const QString& value);
    QCoro::Task<bool> setBool(const QString& key, bool value);
    QCoro::Task<bool> remove(const QString& key);

private:
    explicit Preferences(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) { }
    bool flush();

    std::unique_ptr<QSettings> m_settings;
};
