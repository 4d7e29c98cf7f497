// The floor the client's start-up and memory are read against: the least a Qt Quick program
// shows, one Text on a 1280 x 720 Rectangle in a QQuickView, drawn by the software scene graph
// as the client draws without a GPU. bench/run.sh starts it in the same rounds as the client.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData(R"(import QtQuick
Rectangle {
    width: 1280
    height: 720
    color: "#121212"
    Text { anchors.centerIn: parent; text: "Corvane"; color: "white"; font.pixelSize: 24 }
})",
                      QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (root == nullptr) {
        qCritical("bare_window: %s", qPrintable(component.errorString()));
        return 1;
    }
    view.setContent(QUrl(), &component, root);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 720);
    view.show();
    return QGuiApplication::exec();
}
