#pragma once

#include "service/preferences/settings_repository.h"
#include "service/preferences/settings_state.h"
#include "util/cubit.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

// The settings screens read and change. Each setter writes through the repository, waits for
// the write, then emits the state current at that moment with its one field replaced, so two
// setters in a row lose nothing and every call emits a new state.
class SettingsCubit : public Cubit<SettingsState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit SettingsCubit(SettingsRepository& repository, QObject* parent = nullptr);
    static SettingsCubit* create(QQmlEngine*, QJSEngine*);

    QCoro::Task<> setServerURLTask(QString serverURL);
    QCoro::Task<> setHasAcceptedEulaTask(bool value);
    QCoro::Task<> setDiscordRPCEnabledTask(bool value);
    QCoro::Task<> setDummySoundEnabledTask(bool value);
    QCoro::Task<> setPlayWhileDownloadingTask(bool value);

    Q_INVOKABLE QCoro::QmlTask setServerURL(const QString& serverURL) { return setServerURLTask(serverURL); }
    Q_INVOKABLE QCoro::QmlTask setHasAcceptedEula(bool value) { return setHasAcceptedEulaTask(value); }
    Q_INVOKABLE QCoro::QmlTask setDiscordRPCEnabled(bool value) { return setDiscordRPCEnabledTask(value); }
    Q_INVOKABLE QCoro::QmlTask setDummySoundEnabled(bool value) { return setDummySoundEnabledTask(value); }
    Q_INVOKABLE QCoro::QmlTask setPlayWhileDownloading(bool value) { return setPlayWhileDownloadingTask(value); }

private:
    SettingsRepository& m_repository;
};
