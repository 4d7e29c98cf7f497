/*
 * Builds the list of libraries as maps that QML can read, each with a name, a version and a
 * license. Qt's version is asked of the running library and libmpv's of the opened one, while the
 * other version numbers are fixed when the program is compiled. A libmpv that cannot be opened
 * keeps its entry, marked as not found.
 */
#include "util/app_info.h"

#include "service/music/mpv_library.h"

#include <QtGlobal>

#include <nlohmann/json.hpp>
#include <taglib/taglib.h>

namespace {
QVariantMap library(const QString& name, const QString& version, const QString& license)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("version"), version}, {QStringLiteral("license"), license}};
}
} // namespace

QVariantList AppInfo::libraries()
{
    // The player has usually opened libmpv by now; otherwise it is opened here.
    const MpvLibrary* mpv = MpvLibrary::open();
    // One number holds both parts, the major version in the bits above the low 16 and the minor in
    // those 16: 131075 (0x20003) shows as "client API 2.3". The 0 used without a library is never
    // shown.
    const unsigned long mpvApi = mpv ? mpv->mpv_client_api_version() : 0;
    return {
        library(QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QStringLiteral("LGPL-3.0-only")),
        library(QStringLiteral("QCoro"), QStringLiteral(CORVANE_QCORO_VERSION), QStringLiteral("MIT")),
        library(QStringLiteral("nlohmann/json"),
                QStringLiteral("%1.%2.%3")
                    .arg(NLOHMANN_JSON_VERSION_MAJOR)
                    .arg(NLOHMANN_JSON_VERSION_MINOR)
                    .arg(NLOHMANN_JSON_VERSION_PATCH),
                QStringLiteral("MIT")),
        library(QStringLiteral("QtKeychain"), QStringLiteral(CORVANE_QTKEYCHAIN_VERSION),
                QStringLiteral("BSD-2-Clause")),
        library(QStringLiteral("libmpv"),
                mpv ? QStringLiteral("client API %1.%2").arg(mpvApi >> 16).arg(mpvApi & 0xffff)
                    : QStringLiteral("not found"),
                QStringLiteral("GPL-2.0-or-later (LGPL-2.1-or-later sources)")),
        library(
            QStringLiteral("TagLib"),
            QStringLiteral("%1.%2.%3").arg(TAGLIB_MAJOR_VERSION).arg(TAGLIB_MINOR_VERSION).arg(TAGLIB_PATCH_VERSION),
            QStringLiteral("LGPL-2.1-only or MPL-1.1")),
        library(QStringLiteral("Roboto"), QString(), QStringLiteral("Apache-2.0")),
        library(QStringLiteral("Material Design Icons"), QString(), QStringLiteral("Apache-2.0")),
    };
}
