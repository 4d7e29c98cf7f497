#pragma once

#include "service/discord/discord_activity.h"
#include "util/result.h"

#include <QObject>

#include <QCoroTask>

// The Discord rich-presence client. Initialised once at start-up with the application id,
// connected once by the navigation shell (no automatic retries). Never blocks the UI and never
// throws: a missing, slow or misbehaving Discord only shows as a failed connection.
class DiscordClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void initialize(const QString& applicationId) = 0;
    // Connects and completes the handshake; Error with the failure's text otherwise.
    virtual QCoro::Task<Result<void>> connect() = 0;
    virtual bool connected() const = 0;
    // Hands the activity to Discord; does nothing while not connected.
    virtual QCoro::Task<> setActivity(DiscordActivity activity) = 0;
    // Removes the activity; does nothing while not connected.
    virtual QCoro::Task<> clearActivity() = 0;
    virtual void disconnect() = 0;

Q_SIGNALS:
    void connectedChanged();
};
