#pragma once

// Test doubles for what the attachment actions talk to: the home screen's
// snack bars and the system's file opener.

#include "attachments/system_file_opener.h"
#include "screen_interface/home_screen.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class FakeHomeScreen : public HomeScreen {
public:
    struct Snack {
        QString text;
        SnackEntry entry;
        std::chrono::milliseconds duration;
        std::optional<SnackAction> action;
    };

    bool shown = true;
    QList<Snack> snacks;
    int hideCalls = 0;  // direct hides; entries that hide first are not counted

    bool isShown() const override { return shown; }
    void showSnackBar(const QString &text, SnackEntry entry, std::chrono::milliseconds duration,
                      std::optional<SnackAction> action) override
    {
        snacks.append({text, entry, duration, std::move(action)});
    }
    void hideCurrentSnackBar() override { ++hideCalls; }
};

class FakeFileOpener : public SystemFileOpener {
public:
    struct Call {
        QString path;
        QString mimeType;
    };

    SystemOpenResult result{true, {}};
    QList<Call> calls;

    QCoro::Task<SystemOpenResult> open(QString path, QString mimeType) override
    {
        calls.append({path, mimeType});
        co_return result;
    }
};
