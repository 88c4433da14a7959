#pragma once

// What the controller needs from the desktop to tell the user about new
// mail while the window is in the background. The application implements it
// over the session's notification service; tests use fakes.

#include <QString>

#include <functional>

struct NewMailNotice {
    QString summary;  // plain text
    QString body;     // markup-safe: "<" and "&" already escaped
};

class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Shows the notice in place of the one shown before, if any; nothing
    // happens when the desktop has no notification service. `onActivated`
    // runs when the user clicks the notice.
    virtual void show(NewMailNotice notice, std::function<void()> onActivated) = 0;
};
