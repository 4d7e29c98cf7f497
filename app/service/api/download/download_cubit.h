#pragma once

#include "model/song_handle.h"
#include "service/api/download/download_repository.h"
#include "service/api/download/download_state.h"
#include "util/cubit.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

// The one download holder that every song row shares. It reports only through states, each
// naming its file; it catches every failure.
class DownloadCubit : public Cubit<DownloadState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit DownloadCubit(DownloadRepository& repository, QObject* parent = nullptr)
        : Cubit(DownloadInitial{}, parent), m_repository(repository)
    {
    }
    static DownloadCubit* create(QQmlEngine*, QJSEngine*);

    QCoro::Task<> downloadAndPrepareFileTask(RemoteFilePtr file);
    QCoro::Task<> deleteFileTask(RemoteFilePtr file);

    Q_INVOKABLE QCoro::QmlTask downloadAndPrepareFile(const RemoteFileHandle& file)
    {
        return downloadAndPrepareFileTask(file.file);
    }
    Q_INVOKABLE QCoro::QmlTask deleteFile(const RemoteFileHandle& file) { return deleteFileTask(file.file); }

private:
    DownloadRepository& m_repository;
};
