// Logs the client in once through its own composition and stores the session where the
// program finds it at its next start (preferences and the system's secret store), with the
// terms accepted, so that start-up benchmarks open straight onto the library:
//
//   store_session SERVER_URL USER PASSWORD_FILE
#include "app_context.h"
#include "main.h"
#include "service/api/auth/auth_cubit.h"

#include <QFile>
#include <QGuiApplication>
#include <QSettings>

#include <QCoroTask>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("CorvaneApp"));
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: store_session SERVER_URL USER PASSWORD_FILE\n");
        return 2;
    }
    QFile passwordFile(QString::fromLocal8Bit(argv[3]));
    if (!passwordFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "store_session: cannot read %s\n", argv[3]);
        return 2;
    }
    const QString password = QString::fromUtf8(passwordFile.readLine().trimmed());
    {
        QSettings preferences(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvane"),
                              QStringLiteral("CorvaneApp"));
        preferences.setValue(QStringLiteral("server_url"), QString::fromLocal8Bit(argv[1]));
        preferences.setValue(QStringLiteral("has_accepted_eula"), true);
    }
    try {
        QCoro::waitFor(buildAppContext({}));
        AuthCubit& auth = *AppContext::get().authCubit;
        QCoro::waitFor(auth.loginTask(QString::fromLocal8Bit(argv[2]), password));
        if (auth.kind() != QLatin1String("AuthAuthenticated")) {
            std::fprintf(stderr, "store_session: the log-in failed (%s)\n", qPrintable(auth.kind()));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_session: %s\n", e.what());
        return 1;
    }
    return 0;
}
