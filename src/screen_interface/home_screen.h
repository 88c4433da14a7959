#pragma once

// What the mailbox controller and the actions it runs need from the home
// screen. The QML layer implements it; tests use fakes. The controller never
// touches QML directly.

#include "screen_interface/message_ref.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class HomeScreen {
public:
    virtual ~HomeScreen() = default;

    // False once the home screen is gone: an operation that finds it so after
    // a wait drops its result.
    virtual bool isShown() const = 0;

    // How a snack bar enters: a success first hides the current snack bar,
    // a failure is queued behind it.
    enum class SnackEntry { hideCurrentFirst, queueBehindCurrent };

    struct SnackAction {
        QString label;  // "ABRIR", "BAIXAR"
        std::function<void()> onPressed;
    };

    static constexpr std::chrono::milliseconds standardSnackDuration{4000};

    // With an action, the snack bar stays until dismissed or used and
    // `duration` is ignored.
    virtual void showSnackBar(const QString &text, SnackEntry entry,
                              std::chrono::milliseconds duration = standardSnackDuration,
                              std::optional<SnackAction> action = std::nullopt) = 0;
    virtual void hideCurrentSnackBar() = 0;
};

// The whole home screen as the mailbox controller drives it: the snack bars
// above plus the dialogs, sheets and page pushes of its operations. Code that
// only shows snack bars (sending, attachments) takes the HomeScreen part.
class MailHomeScreen : public HomeScreen {
public:
    // A modal confirmation: answers true for the confirming action, false for
    // the cancelling one, nothing when dismissed.
    struct Confirmation {
        QString icon;  // Material Icons name
        QString title;
        QString text;
        QString cancelLabel;
        QString confirmLabel;
    };
    virtual QCoro::Task<std::optional<bool>> askConfirmation(Confirmation confirmation) = 0;

    // Opens the account form sheet; the form hands a successful login to the
    // controller's addAccount.
    virtual void showAccountSheet(std::optional<QString> initialEmail) = 0;

    // The window's logical width (the reader pane sits beside the list from
    // 680 on).
    virtual double windowWidth() const = 0;

    // Pushes the full-page reader for one message; the page keeps showing it
    // whatever the selection does later.
    virtual void pushMessagePage(MessageRef message) = 0;

    // Opens the search page over a fixed list of one folder's messages and
    // answers the chosen message, or null when closed without a choice.
    virtual QCoro::Task<MessageRef> showSearch(MessageList messages, QString folderName) = 0;

    // Closes the topmost route (a sheet or dialog) when there is one to close.
    virtual void closeTopmostRoute() = 0;

    // Runs `callback` once the frame being built has been drawn.
    virtual void runAfterFrame(std::function<void()> callback) = 0;
};
