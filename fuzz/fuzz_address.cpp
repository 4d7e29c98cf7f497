// The address rule of the HTTP client on any text: the base-address check, base + path
// joining with its query, and ids as one path segment. Input: fields separated by NUL bytes,
// base, path, then query keys and values.
#include "fuzz_support.h"

#include "service/http/http_client.h"

#include <QUrl>

#include <cstdint>

namespace {

QString show(const QString& text) { return text.toHtmlEscaped(); }

bool plainBase(const QUrl& base)
{
    // An address the user would enter: scheme and host, maybe a port and a path, nothing else.
    return (base.scheme() == u"http" || base.scheme() == u"https") && !base.hasQuery() && !base.hasFragment() &&
        base.userInfo().isEmpty() && !base.toString().contains(QLatin1Char('\\'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const QString base = QString::fromUtf8(fields.value(0));
    const QString path = QString::fromUtf8(fields.value(1));
    HttpClient::Query query;
    for (qsizetype i = 2; i + 1 < fields.size(); i += 2)
        query.append({QString::fromUtf8(fields[i]), QString::fromUtf8(fields[i + 1])});

    const bool acceptable = HttpClient::isAcceptableBaseUrl(base);
    const QString address = HttpClient::resolveAddress(base, path, query);
    // The client sends what QUrl makes of the joined text.
    const QUrl url = QUrl::fromEncoded(address.toUtf8());
    if (!acceptable || base.isEmpty()) return 0;

    const QUrl baseUrl(base, QUrl::StrictMode);
    if (!plainBase(baseUrl)) return 0;

    // A path of the client's own (it starts with "/") never leaves the server it was given.
    if (path.startsWith(QLatin1Char('/'))) {
        FUZZ_CHECK(url.scheme() == baseUrl.scheme() && url.host() == baseUrl.host() && url.port() == baseUrl.port(),
                   "base %s + path %s went to %s", qPrintable(show(base)), qPrintable(show(path)),
                   qPrintable(show(url.toString())));
        // Every query pair arrives as it was given.
        if (!path.contains(QLatin1Char('?')) && !path.contains(QLatin1Char('#'))) {
            QList<QPair<QString, QString>> sent;
            for (const QString& pair : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
                const qsizetype eq = pair.indexOf(QLatin1Char('='));
                sent.append({QUrl::fromPercentEncoding(pair.left(eq).toUtf8()),
                             QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8())});
            }
            FUZZ_CHECK(sent == query, "the query of %s is not the one given", qPrintable(show(url.toString())));
        }
    }

    // An id put into a path with pathSegment stays one segment and reads back unchanged.
    const QString id = path;
    if (id != u"." && id != u"..") {
        const QUrl withId = QUrl::fromEncoded(
            HttpClient::resolveAddress(base, QStringLiteral("/api/songs/") + pathSegment(id)).toUtf8());
        const QString encodedPath = withId.path(QUrl::FullyEncoded);
        const QString last = encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1);
        FUZZ_CHECK(withId.host() == baseUrl.host() && encodedPath.endsWith(QStringLiteral("/api/songs/") + last) &&
                       QUrl::fromPercentEncoding(last.toUtf8()) == id,
                   "id %s became %s", qPrintable(show(id)), qPrintable(show(withId.toString())));
    }
    return 0;
}
