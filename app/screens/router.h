#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>

class QQmlEngine;
class QJSEngine;

// The route configuration and the page stacks of the whole program.
//
// Every screen is reached through a URL-like location ("/library/playlist/42",
// "/picker?songId=7"). The router matches a location against its route table and keeps the
// resulting pages as data: one stack per tab of the navigation shell, and a root stack of pages
// shown over the shell (the two pickers, the terms page, the error page). QML draws these stacks
// and follows `stackChanged`; it never keeps navigation state of its own.
//
// Route table, tried in this order:
//   tab 0  "/library"                  LibraryScreen, top level
//            "playlist/:playlistId"     PlaylistScreen of playlistId
//            ":folderId"                LibraryScreen of folderId
//   tab 1  "/search"                   SearchScreen
//   tab 2  "/requests"                 RequestsScreen
//   tab 3  "/settings"                 SettingsScreen
//            "downloads"                DownloadsScreen
//   tab 4  "/browse"                   BrowseScreen (shown between Library and Search, for servers
//            "album/:albumId"           with a catalogue); AlbumScreen of albumId,
//            "artist/:artistId"         ArtistScreen of artistId,
//            "genre/:genre"             GenreScreen: the albums of a genre
//   over   "/picker"                   playlist picker, first page (full-screen dialog), query songId
//            ":folderId"                playlist picker, a folder page
//   over   "/folder-picker"            folder picker, first page (full-screen dialog), query itemId
//            ":folderId"                (or playlistId) and isFolder; a folder page
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(int rootDepth READ rootDepth NOTIFY stackChanged)
public:
    static constexpr int kBranchCount = 5;
    static constexpr int kRootStack = -1; // the stack of pages over the shell
    static constexpr const char* kStartLocation = "/library";
    static constexpr const char* kPickerFlow = "picker_flow";

    struct Page {
        int id = 0; // unique for the run; a page keeps its id while it stays on a stack
        QString location; // the location that opened it (for pages without one: the one below)
        // "library", "folder", "playlist", "search", "requests", "settings", "downloads", "browse",
        // "album", "artist", "genre", "picker",
        // "pickerFolder", "folderPicker", "folderPickerFolder", "noId", "invalidLink",
        // "notFound", or the kind given to pushDialogPage ("terms")
        QString kind;
        QVariantMap params; // decoded path parameters and the values read from the query
        QVariantMap query; // decoded query of the location
        QString name; // "picker_flow" for picker pages, empty otherwise
        bool fullscreenDialog = false;
        bool blocksBack = false; // back navigation (Escape, the back mouse button) leaves it alone
        int stack = kRootStack; // the stack it belongs to: a tab index, or kRootStack

        QVariantMap toVariant() const;
    };

    // The pages a location opens, outermost first (for "/library/a": the library page, then the
    // folder page), and the stack they belong to. Locations that match no route give one
    // "notFound" page over the shell.
    struct Match {
        int stack = kRootStack;
        QList<Page> pages;
    };
    static Match match(const QString& location);

    // No default argument: QML must reach the one router through create().
    explicit Router(QObject* parent);
    static Router* create(QQmlEngine*, QJSEngine*);

    int currentIndex() const { return m_currentIndex; }
    // The location of the page on top: over the shell if any, else of the current tab.
    QString location() const;
    int rootDepth() const { return int(m_root.size()); }
    const QList<Page>& stack(int stack) const;
    const Page& topPage() const;

    // Puts the page of `location` on top of its stack: a tab location onto that tab's stack (the
    // tab becomes current), a picker location onto the stack over the shell.
    Q_INVOKABLE void push(const QString& location);
    // Replaces the pages with those of `location`: for a tab location, the tab's stack becomes the
    // location's pages (pages already there with the same location stay, with their state), the
    // tab becomes current and the pages over the shell close; for a location over the shell, the
    // stack over the shell becomes its pages. Other tabs keep their stacks.
    Q_INVOKABLE void go(const QString& location);
    // Closes the top page: over the shell if any, else of the current tab, never a tab's first
    // page. Returns false when there was nothing to close.
    Q_INVOKABLE bool pop();
    // Back navigation: like pop, but leaves pages that refuse it (the terms page) open.
    Q_INVOKABLE bool maybePop();
    // Closes pages as long as the top page has this name; returns how many closed.
    Q_INVOKABLE int popUntilName(const QString& name);
    // The tab bar: shows tab `index` as it was left; selecting the current tab again returns it
    // to its first page.
    Q_INVOKABLE void selectTab(int index);
    // Opens a page that has no location (the terms page) over the shell, as a full-screen dialog.
    Q_INVOKABLE int pushDialogPage(const QString& kind, bool blocksBack);

    // The picker flows' completions. They report the choice to whoever edits the library (the
    // composition connects `playlistPicked` and `folderPicked`) and close every picker page.
    Q_INVOKABLE void pickPlaylist(const QString& songId, const QString& playlistId);
    Q_INVOKABLE void pickFolder(const QString& itemId, bool isFolder, const QString& folderId);

    // For QML: the pages of a stack (tab index or -1) and the page on top.
    Q_INVOKABLE QVariantList pages(int stack) const;
    Q_INVOKABLE QVariantMap top() const { return topPage().toVariant(); }

    // Back to the start: one first page per tab, nothing over the shell, the first tab current.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void stackChanged(int stack);
    void currentIndexChanged();
    void locationChanged();
    void playlistPicked(const QString& playlistId, const QString& songId);
    void folderPicked(const QString& itemId, bool isFolder, const QString& targetFolderId);

private:
    QList<Page>& mutableStack(int stack);
    QList<Page>* topStack();
    Page withId(Page page);
    void setCurrentIndex(int index);
    void changed(int stack);

    std::array<QList<Page>, kBranchCount> m_branches;
    QList<Page> m_root;
    int m_currentIndex = 0;
    int m_nextId = 1;
    QString m_lastLocation;
};
