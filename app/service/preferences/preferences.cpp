/*
 * Keeps one QSettings object behind typed getters and setters. Reads use its in-memory values, and
 * a missing key gives nullopt, so the caller picks the default. A setter changes the value and
 * then calls flush(), whose result becomes the task's result.
 */
#include "service/preferences/preferences.h"

#include "util/logging.h"

std::unique_ptr<Preferences> Preferences::open(const QString& filePath)
{
    auto settings = filePath.isEmpty()
        ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvane"),
                                      QStringLiteral("CorvaneApp"))
        : std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    // A file that does not exist yet is no error: it opens as an empty store.
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error("Cannot read the preferences file " + settings->fileName().toStdString());
    return std::unique_ptr<Preferences>(new Preferences(std::move(settings)));
}

std::optional<QString> Preferences::getString(const QString& key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

std::optional<bool> Preferences::getBool(const QString& key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid()) return std::nullopt;
    // Once read back from the INI file the value is text: "false", "0" and "" give false, other
    // text gives true.
    return v.toBool();
}

bool Preferences::flush()
{
    m_settings->sync();
    const bool written = m_settings->status() == QSettings::NoError;
    if (!written) qCWarning(lcSettings) << "could not write" << m_settings->fileName();
    return written;
}

// QCoro starts a task at once and nothing here suspends, so both references are used before the
// call returns. A co_await placed before their last use could leave them dangling.
QCoro::Task<bool> Preferences::setString(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
    co_return flush();
}

QCoro::Task<bool> Preferences::setBool(const QString& key, bool value)
{
    m_settings->setValue(key, value);
    co_return flush();
}

QCoro::Task<bool> Preferences::remove(const QString& key)
{
    m_settings->remove(key);
    co_return flush();
}
