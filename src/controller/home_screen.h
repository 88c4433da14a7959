#pragma once

// What the mailbox controller needs from the home screen. The QML layer
// implements it; tests use a fake. The controller never touches QML directly.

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

    // The controller extends this interface with the dialogs, sheets and page
    // pushes its operations need.
};
