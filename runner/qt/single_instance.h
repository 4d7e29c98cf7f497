#pragma once

// CorvaneApp runs once per user. The first launch owns the instance: it holds a lock file and
// listens on a local socket, both private to the user (in the runtime folder on Linux; a lock in
// the user's temporary folder and a named pipe open to the user alone on Windows). A later
// launch finds the lock held, hands its arguments to the running program over the socket and
// ends; the running program raises its window. A lock left by a program that crashed is taken
// over, and its socket replaced.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace host {
class Win32Window;
}

class SingleInstance {
public:
    // What a later launch hands over.
    struct Activation {
        QStringList arguments; // after the program name
        QString activationToken; // the desktop's permission to raise a window (Wayland), if any
    };

    enum class Claim {
        Primary, // this process owns the instance
        HandedOver, // the running program took the activation: this process ends
        Unanswered, // the instance is held, but its owner did not take the activation in time
    };

    // `name` names the lock and the socket. Needs the application object.
    explicit SingleInstance(QString name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the instance, or hands `activation` to its owner and waits up to `timeoutMs` for it
    // to confirm. The owner keeps the instance until this object is destroyed.
    Claim claim(const Activation& activation, int timeoutMs = 5000);

    // The owner's: runs on the UI thread for each activation from a later launch.
    void setActivationHandler(std::function<void(const Activation&)> handler);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The program's start: claims `instance` for this launch with its arguments. Nothing when this
// process owns the instance and goes on; otherwise the exit code to end with at once (0 when
// the running program took the launch over).
std::optional<int> claimForThisLaunch(SingleInstance& instance);

// The owner's answer to a later launch: tells on the debug console what it handed over and
// brings `window` to the front.
void raiseOnActivation(SingleInstance& instance, host::Win32Window& window);
