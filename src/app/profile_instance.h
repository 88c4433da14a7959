#pragma once

// The one running TAVRIMAIL of a profile: holds the profile lock and listens
// for "activate" pings from later starts on the same profile, which then wake
// the running window instead of opening a second one that would write the
// same files.
//
// Qt Core and Network only; the window side is in single_instance_start.h.

#include "storage/profile_lock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class ProfileInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        first,           // this process owns the profile and answers pings
        wokeRunning,     // another process owns it and was told to come forward
        runningSilent,   // another process owns it and did not answer the ping
        failed,          // the profile directory cannot hold a lock file
    };

    explicit ProfileInstance(QString profileDirectory, QObject *parent = nullptr);
    ~ProfileInstance() override;

    Start start(std::chrono::milliseconds pingLimit = std::chrono::milliseconds(2000));

    // The local socket name for a profile: the same for every spelling of
    // the same directory, short enough for the platform's socket paths.
    static QString serverName(const QString &profileDirectory);

    // Removes the sockets below `directory` (the system's temporary
    // directory, where the sockets live) that instances of this user left
    // when they were killed: sockets nobody listens on. Returns how many.
    static int removeSocketsOfEndedInstances(const QString &directory);

    // Sends the "activate" ping to the instance that owns the profile; true
    // when it acknowledged it within the limit.
    static bool pingRunning(const QString &profileDirectory, std::chrono::milliseconds limit);

signals:
    // A later start on this profile asked for the window.
    void activationRequested();

private:
    bool listen();
    void answerPending();

    QString directory_;
    ProfileLock lock_;
    std::unique_ptr<QLocalServer> server_;
};
