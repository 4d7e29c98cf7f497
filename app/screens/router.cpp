/*
 * Turns location texts into pages and keeps them in stacks: one for each tab branch, and a root
 * stack that lies over the branches while it holds pages. match() walks a constant route table and
 * builds pages without touching the router's state; push() and go() then place them on the stack
 * the match names, and the pop methods take them off. Once a stack is altered, changed() announces
 * it and, if it differs from the last one announced, the location. Every branch must keep at least
 * its bottom page, since topPage() and location() read a branch's last page without a check.
 */
#include "screens/router.h"

#include "app_context.h"

#include <QUrl>

#include <vector>

namespace {

// One route of the table. A child's pattern continues its parent's location after a "/".
struct Route {
    // The defaults let the table leave out trailing parts, so a simple leaf needs just its pattern
    // and kind.
    Route(QString pattern, QString kind, QString name = {}, bool fullscreenDialog = false,
          std::vector<Route> children = {})
        : pattern(std::move(pattern)), kind(std::move(kind)), name(std::move(name)), fullscreenDialog(fullscreenDialog),
          children(std::move(children))
    {
    }
    QString pattern;
    QString kind;
    QString name;
    bool fullscreenDialog;
    std::vector<Route> children;
};

// A top-level route with the stack its pages go to: a branch's index or kRootStack. The children's
// pages go to the same stack.
struct Branch {
    int stack;
    Route route;
};

const std::vector<Branch>& routeTable()
{
    // Built on first use and never changed, so the Route pointers kept in a Step stay valid.
    static const std::vector<Branch> table = [] {
        // Both pickers and their folder pages share this name, which lets popUntilName() close a
        // whole picker flow at once.
        const QString picker = QString::fromLatin1(Router::kPickerFlow);
        return std::vector<Branch>{
            {0,
             {QStringLiteral("/library"),
              QStringLiteral("library"),
              {},
              false,
              {{QStringLiteral("playlist/:playlistId"), QStringLiteral("playlist")},
               {QStringLiteral(":folderId"), QStringLiteral("folder")}}}},
            {1, {QStringLiteral("/search"), QStringLiteral("search")}},
            {2, {QStringLiteral("/requests"), QStringLiteral("requests")}},
            {3,
             {QStringLiteral("/settings"),
              QStringLiteral("settings"),
              {},
              false,
              {{QStringLiteral("downloads"), QStringLiteral("downloads")}}}},
            {4,
             {QStringLiteral("/browse"),
              QStringLiteral("browse"),
              {},
              false,
              {{QStringLiteral("album/:albumId"), QStringLiteral("album")},
               {QStringLiteral("artist/:artistId"), QStringLiteral("artist")},
               {QStringLiteral("genre/:genre"), QStringLiteral("genre")}}}},
            {Router::kRootStack,
             {QStringLiteral("/picker"),
              QStringLiteral("picker"),
              picker,
              true,
              {{QStringLiteral(":folderId"), QStringLiteral("pickerFolder"), picker}}}},
            {Router::kRootStack,
             {QStringLiteral("/folder-picker"),
              QStringLiteral("folderPicker"),
              picker,
              true,
              {{QStringLiteral(":folderId"), QStringLiteral("folderPickerFolder"), picker}}}},
        };
    }();
    return table;
}

// Serves both locations and patterns, as the leading "/" is optional: "/library/" gives one
// segment and "/" gives none. Empty segments in the middle stay. The result holds views, so the
// text behind `path` must outlive it.
QList<QStringView> splitSegments(QStringView path)
{
    QList<QStringView> segments = path.split(u'/');
    if (!segments.isEmpty() && segments.first().isEmpty()) segments.removeFirst();
    while (!segments.isEmpty() && segments.last().isEmpty()) segments.removeLast(); // trailing "/"
    return segments;
}

QString decodeComponent(QStringView text, bool plusIsSpace)
{
    QByteArray bytes = text.toUtf8();
    // The plus signs are replaced before decoding, so an encoded plus survives: "a+b%2Bc" becomes
    // "a b+c".
    if (plusIsSpace) bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

// The decoded query; the first occurrence of a key wins.
QVariantMap parseQuery(QStringView query)
{
    QVariantMap result;
    for (QStringView item : query.split(u'&', Qt::SkipEmptyParts)) {
        // Only the first "=" splits, so "a=b=c" has the value "b=c". An item without one is a key
        // with an empty text.
        const qsizetype eq = item.indexOf(u'=');
        const QString key = decodeComponent(eq < 0 ? item : item.left(eq), true);
        const QString value = eq < 0 ? QString() : decodeComponent(item.mid(eq + 1), true);
        if (!result.contains(key)) result.insert(key, value);
    }
    return result;
}

// One route of a match. The parameters include those of the routes above it, so a child's page
// knows its parents' values too.
struct Step {
    const Route* route;
    QString matchedPath; // the location's path up to and including this route's segments
    QVariantMap params;
};

// Depth-first match of `segments` (from `at`) against `route` and its children, children in the
// order of the table. Fills `chain` with the routes of the first complete match.
bool matchRoute(const Route& route, const QList<QStringView>& segments, qsizetype at, const QString& parentPath,
                QVariantMap params, std::vector<Step>& chain)
{
    const QList<QStringView> pattern = splitSegments(route.pattern);
    if (at + pattern.size() > segments.size()) return false;
    QString path = parentPath;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QStringView want = pattern[i];
        const QStringView have = segments[at + i];
        if (want.startsWith(u':')) {
            // Decoding comes after the split, so an encoded "/" stays inside the value and doesn't
            // start a new segment. The matched path keeps the encoded form.
            const QString value = decodeComponent(have, false);
            // `params` is this call's own copy, so values from a child that fails don't reach its
            // siblings.
            params.insert(want.mid(1).toString(), value);
        } else if (want != have) {
            return false;
        }
        path += u'/' + have.toString();
    }
    at += pattern.size();
    // The route goes in before its children are tried, which orders the chain from parent to leaf,
    // and comes out again if none of them completes the match. For "/library/playlist/7" the
    // library route takes one segment and its playlist child the other two.
    chain.push_back({&route, path, params});
    // A match must use up all segments; anything left over has to be taken by a child.
    if (at == segments.size()) return true;
    for (const Route& child : route.children)
        if (matchRoute(child, segments, at, path, params, chain)) return true;
    chain.pop_back();
    return false;
}

// Makes a page for a location that can't be shown as asked. The other fields keep Page's defaults,
// so it doesn't carry the route's name or query.
Router::Page fixedPage(const QString& kind, const QString& location, int stack)
{
    Router::Page page;
    page.kind = kind;
    page.location = location;
    page.stack = stack;
    return page;
}

// Builds the page of one matched route, applying what each route does with its parameters.
Router::Page buildPage(const Step& step, const QVariantMap& query, const QString& location, int stack)
{
    Router::Page page;
    page.location = location;
    page.kind = step.route->kind;
    page.name = step.route->name;
    page.fullscreenDialog = step.route->fullscreenDialog;
    page.query = query;
    page.stack = stack;
    page.params = step.params;

    const QString& kind = page.kind;
    if (kind == u"playlist") {
        // A missing id counts as the empty text.
        page.params.insert(QStringLiteral("playlistId"), step.params.value(QStringLiteral("playlistId")).toString());
    } else if (kind == u"folder") {
        if (step.params.value(QStringLiteral("folderId")).toString().isEmpty())
            return fixedPage(QStringLiteral("invalidLink"), location, stack);
    } else if (kind == u"picker" || kind == u"pickerFolder") {
        // Only the key's presence is checked, so "songId=" passes with an empty text. The query
        // goes to every page of the match, so a picker folder and the picker below it both find
        // the song.
        if (!query.contains(QStringLiteral("songId"))) return fixedPage(QStringLiteral("noId"), location, stack);
        page.params.insert(QStringLiteral("songId"), query.value(QStringLiteral("songId")));
    } else if (kind == u"folderPicker" || kind == u"folderPickerFolder") {
        // `itemId` is preferred and `playlistId` stands in for it; either way the page finds the
        // value under `itemId`.
        const QString itemKey =
            query.contains(QStringLiteral("itemId")) ? QStringLiteral("itemId") : QStringLiteral("playlistId");
        if (!query.contains(itemKey)) return fixedPage(QStringLiteral("noId"), location, stack);
        page.params.insert(QStringLiteral("itemId"), query.value(itemKey));
        // Only the exact text "true" makes the item a folder.
        page.params.insert(QStringLiteral("isFolder"), query.value(QStringLiteral("isFolder")).toString() == u"true");
    }
    return page;
}

Router::Match notFound(const QString& location)
{
    // On the root stack the page covers the branches and leaves their pages alone.
    Router::Page page = fixedPage(QStringLiteral("notFound"), location, Router::kRootStack);
    page.params.insert(QStringLiteral("location"), location);
    return {Router::kRootStack, {page}};
}

} // namespace

QVariantMap Router::Page::toVariant() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("location"), location},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("params"), params},
            {QStringLiteral("query"), query},
            {QStringLiteral("name"), name},
            {QStringLiteral("fullscreenDialog"), fullscreenDialog},
            {QStringLiteral("blocksBack"), blocksBack},
            {QStringLiteral("stack"), stack}};
}

Router::Match Router::match(const QString& location)
{
    if (!location.startsWith(u'/')) return notFound(location);
    QStringView rest(location);
    const qsizetype hash = rest.indexOf(u'#');
    // The fragment is cut off before the query is looked for, because a "?" after "#" belongs to
    // the fragment: "/search#a?b" has no query.
    if (hash >= 0) rest = rest.left(hash);
    const qsizetype question = rest.indexOf(u'?');
    const QStringView path = question < 0 ? rest : rest.left(question);
    const QVariantMap query = question < 0 ? QVariantMap() : parseQuery(rest.mid(question + 1));
    const QList<QStringView> segments = splitSegments(path);

    // The first branch with a complete match wins. Each try starts with an empty chain.
    for (const Branch& branch : routeTable()) {
        std::vector<Step> chain;
        if (!matchRoute(branch.route, segments, 0, QString(), {}, chain)) continue;
        Match result{branch.stack, {}};
        // The pages come out from bottom to top: "/browse/album/7" gives the browse page at
        // "/browse", then the album page.
        for (std::size_t i = 0; i < chain.size(); ++i) {
            // The last page carries the whole location; the pages below it their own part of it.
            const bool last = i + 1 == chain.size();
            result.pages.append(buildPage(chain[i], query, last ? location : chain[i].matchedPath, branch.stack));
        }
        return result;
    }
    return notFound(location);
}

// The reset fills each branch with its first page, which the other methods rely on.
Router::Router(QObject* parent) : QObject(parent) { reset(); }

Router* Router::create(QQmlEngine*, QJSEngine*) { return AppContext::provide(AppContext::get().router); }

const QList<Router::Page>& Router::stack(int stack) const
{
    if (stack >= 0 && stack < kBranchCount) return m_branches[stack];
    // Every index outside the branches, kRootStack among them, means the root stack.
    return m_root;
}

QList<Router::Page>& Router::mutableStack(int stack)
{
    if (stack >= 0 && stack < kBranchCount) return m_branches[stack];
    return m_root;
}

// As long as the root stack has pages, closing acts on them and not on the branch below.
QList<Router::Page>* Router::topStack() { return m_root.isEmpty() ? &m_branches[m_currentIndex] : &m_root; }

const Router::Page& Router::topPage() const
{
    return m_root.isEmpty() ? m_branches[m_currentIndex].last() : m_root.last();
}

QString Router::location() const
{
    // Pages without a location of their own (the terms page) show the one below them.
    for (auto it = m_root.crbegin(); it != m_root.crend(); ++it)
        if (!it->location.isEmpty()) return it->location;
    return m_branches[m_currentIndex].last().location;
}

Router::Page Router::withId(Page page)
{
    // Ids only count up, and reset() doesn't restart them, so a page made later can't be taken for
    // an earlier one.
    page.id = m_nextId++;
    return page;
}

void Router::setCurrentIndex(int index)
{
    // Setting the same index again emits nothing. The range is not checked here: selectTab() tests
    // its index first, and the other callers pass 0 or a stack from the table.
    if (index == m_currentIndex) return;
    m_currentIndex = index;
    Q_EMIT currentIndexChanged();
}

void Router::changed(int stack)
{
    Q_EMIT stackChanged(stack);
    // Reads the pages as they are now, so this has to be called after the stack has been altered.
    const QString now = location();
    if (now != m_lastLocation) {
        m_lastLocation = now;
        Q_EMIT locationChanged();
    }
}

void Router::push(const QString& location)
{
    Match m = match(location);
    if (m.stack != kRootStack) setCurrentIndex(m.stack);
    // Only the top page of the match is added: pushing "/library/playlist/7" puts the playlist on
    // what is already there, without another library page. Unlike go(), this leaves the root
    // stack's pages open.
    mutableStack(m.stack).append(withId(m.pages.last()));
    changed(m.stack);
}

void Router::go(const QString& location)
{
    Match m = match(location);
    QList<Page>& target = mutableStack(m.stack);
    // Pages that stay where they are keep their ids, so their screens keep their state.
    QList<Page> next;
    // Once one page differs, all pages above it are new. Going from playlist 7 to playlist 8 keeps
    // the library page and its id and makes a new playlist page.
    bool keeping = true;
    for (qsizetype i = 0; i < m.pages.size(); ++i) {
        // The top page's location includes its query, so the same path with another query counts
        // as a different page.
        keeping = keeping && i < target.size() && target[i].location == m.pages[i].location &&
            target[i].kind == m.pages[i].kind;
        next.append(keeping ? target[i] : withId(m.pages[i]));
    }
    // Assigned only now, because the loop still compares with the old pages.
    target = next;
    if (m.stack != kRootStack) {
        // Noted before the clearing, so the root stack is announced only if it really held pages.
        // The signals wait until the index is set too, so location() already gives the new place.
        const bool closeOverlays = !m_root.isEmpty();
        m_root.clear();
        setCurrentIndex(m.stack);
        if (closeOverlays) changed(kRootStack);
    }
    changed(m.stack);
}

bool Router::pop()
{
    QList<Page>* top = topStack();
    // A branch's bottom page can't be closed, while the root stack may be emptied.
    if (top != &m_root && top->size() <= 1) return false;
    const int stack = top->last().stack;
    top->removeLast();
    changed(stack);
    return true;
}

bool Router::maybePop()
{
    // Only this method heeds the block; pop() closes such a page all the same.
    if (topPage().blocksBack) return false;
    return pop();
}

int Router::popUntilName(const QString& name)
{
    int closed = 0;
    QList<Page>* top = topStack();
    // Closes pages from the top for as long as they bear `name` and stops at the first with
    // another one. The stack is chosen once, so emptying the root stack doesn't carry on into a
    // branch.
    while (!top->isEmpty() && top->last().name == name && (top == &m_root || top->size() > 1)) {
        top->removeLast();
        ++closed;
        if (top == &m_root && top->isEmpty()) break; // the shell is below: never closed
    }
    // One signal covers all the closed pages, and none is sent if nothing was closed.
    if (closed > 0) changed(top == &m_root ? kRootStack : m_currentIndex);
    return closed;
}

void Router::selectTab(int index)
{
    if (index < 0 || index >= kBranchCount) return;
    // Choosing another tab shows its stack as it was left; choosing the current one again goes
    // back to its bottom page.
    if (index != m_currentIndex) {
        setCurrentIndex(index);
        changed(index);
        return;
    }
    QList<Page>& branch = m_branches[index];
    if (branch.size() <= 1) return;
    branch.resize(1);
    changed(index);
}

int Router::pushDialogPage(const QString& kind, bool blocksBack)
{
    Page page;
    // The page gets no location, so location() goes on giving the one below it.
    page.kind = kind;
    page.fullscreenDialog = true;
    page.blocksBack = blocksBack;
    page.stack = kRootStack;
    m_root.append(withId(page));
    changed(kRootStack);
    return m_root.last().id;
}

void Router::pickPlaylist(const QString& songId, const QString& playlistId)
{
    // The choice is announced first, so directly connected listeners run while the picker's pages
    // are still open.
    Q_EMIT playlistPicked(playlistId, songId);
    popUntilName(QString::fromLatin1(kPickerFlow));
}

void Router::pickFolder(const QString& itemId, bool isFolder, const QString& folderId)
{
    Q_EMIT folderPicked(itemId, isFolder, folderId);
    popUntilName(QString::fromLatin1(kPickerFlow));
}

QVariantList Router::pages(int stack) const
{
    QVariantList result;
    // The parameter hides the method of the same name, hence `this->`. The list runs from the
    // bottom page to the top.
    for (const Page& page : this->stack(stack)) result.append(page.toVariant());
    return result;
}

void Router::reset()
{
    const bool hadRoot = !m_root.isEmpty();
    m_root.clear();
    for (const Branch& branch : routeTable()) {
        if (branch.stack == kRootStack) continue;
        // The top-level patterns hold no parameters, so each one is also a valid location. The
        // table must have an entry for every branch, or that branch would stay empty.
        m_branches[branch.stack] = {withId(match(branch.route.pattern).pages.first())};
    }
    // Comes after the branches are filled, as a listener may ask for the top page at once.
    setCurrentIndex(0);
    if (hadRoot) Q_EMIT stackChanged(kRootStack);
    // Emitted directly and not through changed(), so the location is announced once, at the end,
    // even if it is the same as before.
    for (int i = 0; i < kBranchCount; ++i) Q_EMIT stackChanged(i);
    // Stored before the signal, so the next changed() compares with the location announced here.
    m_lastLocation = location();
    Q_EMIT locationChanged();
}
