#pragma once

#include <QCoroTask>

class QQuickView;

// The application logic's entry point. Runs the start-up sequence: prepares the process-wide
// resources, builds every long-lived object once in its fixed order, then loads the screens
// into `view`. Throws (with a message) when a step fails; nothing is shown in that case.
QCoro::Task<> appMain(QQuickView* view);

// The entry point as the host program finds it in the library: runs appMain and reports the
// outcome through `done` (0 on success, non-zero after a failed step).
extern "C" Q_DECL_EXPORT void corvane_app_main(QQuickView* view, void (*done)(int status, void* context),
                                               void* context);
