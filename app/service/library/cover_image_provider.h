#pragma once

#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QString>

#include <functional>

class SubsonicCatalogueApi;

// Covers of the Browse pages as QML images, "image://cover/<size>/<cover id>": asked of the
// server at the size shown (getCoverArt with "size"), kept on disk in the current server's
// folder ("<folder>/covers/<size>/<sha256 of the id>.jpg") and decoded away from the UI thread,
// scaled to the size the Image asks for. A cover that cannot be had fails the image (the page
// shows its default picture); an answer that is not a picture is never kept.
class CoverImageProvider : public QQuickAsyncImageProvider {
public:
    // `folder`: the current server's folder (asked on the UI thread); empty: nothing is kept.
    CoverImageProvider(SubsonicCatalogueApi& api, std::function<QString()> folder);
    ~CoverImageProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // The image address of a cover at `size` pixels.
    static QString source(const QString& coverId, int size);
    // Where a cover of this size lies on disk under `folder`.
    static QString filePath(const QString& folder, const QString& coverId, int size);

private:
    SubsonicCatalogueApi& m_api; // lives as long as the program
    std::function<QString()> m_folder;
    QObject* m_context; // on the UI thread, where requests are sent
};
