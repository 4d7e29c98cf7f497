#pragma once

#include "service/api/artwork/artwork_repository.h"
#include "service/api/artwork/artwork_state.h"
#include "util/cubit.h"

#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

// The state behind one cover thumbnail; each thumbnail creates its own:
//
//     ArtworkCubit { id: art }
//     Component.onCompleted: art.loadImage(albumId)
//     Image { source: art.kind === "ArtworkVisible" ? art.state.source : "" }
//
// It asks the repository built at start-up for the low-quality cover.
class ArtworkCubit : public Cubit<ArtworkState> {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ArtworkCubit(QObject* parent = nullptr);
    ArtworkCubit(ArtworkRepository& repository, QObject* parent = nullptr);

    QCoro::Task<> loadImageTask(QString id);
    Q_INVOKABLE QCoro::QmlTask loadImage(const QString& id) { return loadImageTask(id); }

private:
    ArtworkRepository* m_repository;
};
