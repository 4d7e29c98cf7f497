#pragma once

#include "service/api/requests/requests_repository.h"
#include "util/cubit.h"

#include <QCoroQmlTask>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <variant>

struct RequestsInitial {
    static constexpr const char* kind = "RequestsInitial";
};
struct RequestsSubmitting {
    static constexpr const char* kind = "RequestsSubmitting";
};
struct RequestsSuccess {
    static constexpr const char* kind = "RequestsSuccess";
};
struct RequestsFailure {
    static constexpr const char* kind = "RequestsFailure";
    QString message;
    QVariantMap toVariant() const { return {{QStringLiteral("message"), message}}; }
};
using RequestsState = std::variant<RequestsInitial, RequestsSubmitting, RequestsSuccess, RequestsFailure>;

// The submission of one music request at a time; every failure becomes RequestsFailure.
class RequestsCubit : public Cubit<RequestsState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit RequestsCubit(RequestsRepository& repository, QObject* parent = nullptr)
        : Cubit(RequestsInitial{}, parent), m_repository(repository)
    {
    }
    static RequestsCubit* create(QQmlEngine*, QJSEngine*);

    // A message that is blank once trimmed sends nothing and emits nothing; otherwise the
    // message is sent as typed.
    QCoro::Task<> submitRequestTask(QString message, QString category);
    Q_INVOKABLE QCoro::QmlTask submitRequest(const QString& message, const QString& category)
    {
        return submitRequestTask(message, category);
    }

private:
    RequestsRepository& m_repository;
};
