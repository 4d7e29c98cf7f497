#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The application's name and version, and the libraries it is built with, for the about
// dialog and the settings page.
class AppInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QVariantList libraries READ libraries CONSTANT)
public:
    using QObject::QObject;

    static QString appName() { return QStringLiteral("CorvaneApp"); }
    static QString appVersion() { return QStringLiteral(CORVANE_APP_VERSION); }
    // One map per library: "name", "version", "license".
    static QVariantList libraries();
};
