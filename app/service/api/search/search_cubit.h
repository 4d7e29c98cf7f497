#pragma once

#include "service/api/search/search_repository.h"
#include "service/api/search/search_state.h"
#include "util/cubit.h"

#include <QQmlEngine>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Search as the user types: every change of the text emits SearchLoading at once and (re)starts
// a 300 ms delay; when it fires, the text as it then stood is searched. Only the outcome of the
// most recent request sets the state, and none once the field has been emptied.
class SearchCubit : public Cubit<SearchState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr int kDelayMs = 300;

    explicit SearchCubit(SearchRepository& repository, QObject* parent = nullptr);
    static SearchCubit* create(QQmlEngine*, QJSEngine*);

    // The whole current text of the search field.
    Q_INVOKABLE void onSearchChanged(const QString& text);
    QCoro::Task<> searchSongs(QString text);

    // The song of the last results with this id (for actions started from a result row).
    SongPtr resultById(const QString& songId) const;

private:
    SearchRepository& m_repository;
    QTimer m_debounce;
    QString m_pendingText;
    quint64 m_generation = 0; // raised by every change of the text
};
