#pragma once

#include <QString>

#include <QCoroTask>

class CredentialStore;
class QQmlEngine;
class QQuickView;

// Where the start-up sequence keeps its files; empty values take the platform's places. Tests
// give temporary ones.
struct StartupOptions {
    QString appSupportPath; // the per-user application-support folder
    QString preferencesPath; // the preferences file
    int colorSchemeWaitMs = 300; // how long the first frame waits for the system's light or dark setting
    QString colorSchemePortal; // bus name of the desktop portal that tells it (Linux)
    CredentialStore* credentialStore = nullptr; // the secret store (outliving the program); none: the system's
};

// Builds every long-lived object once, in the fixed start-up order, and keeps it in AppContext.
// Throws (with a message) when a step fails. Run once per process.
QCoro::Task<> buildAppContext(StartupOptions startup);

// Prepares a QML engine for the screens: the Material style, the embedded fonts, the locale,
// the import path and the types of the `Corvane` module.
void prepareQmlEngine(QQmlEngine* engine);

// The application logic's entry point. Runs the start-up sequence: prepares the process-wide
// resources, builds every long-lived object once in its fixed order, then loads the screens
// into `view`. Throws (with a message) when a step fails; nothing is shown in that case.
// Neither the network nor the secret store is waited for: their answers arrive after the first
// frame.
QCoro::Task<> appMain(QQuickView* view, StartupOptions startup = {});

// The entry point as the host program finds it in the library: runs appMain and reports the
// outcome through `done` (0 on success, non-zero after a failed step).
extern "C" Q_DECL_EXPORT void corvane_app_main(QQuickView* view, void (*done)(int status, void* context),
                                               void* context);
