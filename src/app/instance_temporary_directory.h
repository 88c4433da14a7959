#pragma once

// The temporary folder of one running TAVRIMAIL: every temporary file of the
// process (the certificate bundle for the SMTP library, the copies of opened
// attachments) goes below one directory of its own under the system's
// temporary directory, named after the user and the process, and holding a
// lock file locked for the life of the process.
//
// When the object goes away (normal exit, or a termination signal turned into
// a normal exit), the directory goes with it, except the copies handed to a
// viewer that may still be reading them. Those, and whatever a process that
// died (SIGKILL, crash, power cut) left, are removed by the next start:
// removeLeftoversOfEndedInstances() takes every such directory of the same
// user whose lock no process holds any more, and never touches one whose
// owner still runs.

#include <QString>

class InstanceTemporaryDirectory {
public:
    // Creates the directory below `base` and locks it. isValid() tells
    // whether that worked; without it the process runs with `base` itself.
    explicit InstanceTemporaryDirectory(const QString &base);
    ~InstanceTemporaryDirectory();
    InstanceTemporaryDirectory(const InstanceTemporaryDirectory &) = delete;
    InstanceTemporaryDirectory &operator=(const InstanceTemporaryDirectory &) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    QString path() const { return path_; }

    // Where the copies of opened attachments go: kept past the end of the
    // process, removed at the next start.
    QString openedAttachmentsBase() const;

    // Removes the directories below `base` left by ended instances of this
    // user; returns how many were removed.
    static int removeLeftoversOfEndedInstances(const QString &base);

    // The name every instance directory begins with (the user's id included).
    static QString namePrefix();
    static inline const QString lockFileName = QStringLiteral("instance.lock");
    static inline const QString openedAttachmentsFolder = QStringLiteral("opened");

private:
    QString path_;
    int lockDescriptor_ = -1;
};
