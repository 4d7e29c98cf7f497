#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// How a failure text is shown to a person. The stored texts keep their "Exception: " prefixes
// (callers and tests compare them); every screen that shows one goes through `forDisplay`,
// so all of them show the same text for the same failure.
class ErrorText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The text without its leading "Exception: " prefixes, however many there are
    // ("Exception: Exception: Error parsing: 500" -> "Error parsing: 500"). A text that would
    // be left empty is kept as it is.
    Q_INVOKABLE static QString forDisplay(const QString& text);
};
