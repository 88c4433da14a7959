#pragma once

// A theme-mode store in memory that records writes; reads can be held back
// until the test releases them, and both directions can fail.

#include "screens/shell/theme_mode_store.h"

#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <QCoro/QCoroFuture>

#include <memory>
#include <stdexcept>

class FakeThemeModeStore : public ThemeModeStore {
public:
    std::optional<QString> stored;
    QStringList writes;
    int reads = 0;
    bool readThrows = false;
    bool writeFails = false;
    bool writeThrows = false;

    // Reads started after this wait until releaseReads().
    void holdReads()
    {
        gate_ = std::make_shared<QPromise<void>>();
        gate_->start();
    }
    void releaseReads()
    {
        if (gate_)
            gate_->finish();
    }

    QCoro::Task<std::optional<QString>> readThemeMode() override
    {
        ++reads;
        // Like the real store: the value is taken when the read starts.
        const std::optional<QString> value = stored;
        if (gate_) {
            QFuture<void> released = gate_->future();
            co_await released;
        }
        if (readThrows)
            throw std::runtime_error("preferences unreadable");
        co_return value;
    }

    QCoro::Task<bool> writeThemeMode(QString name) override
    {
        writes.append(name);
        if (writeThrows)
            throw std::runtime_error("preferences not writable");
        if (writeFails)
            co_return false;
        stored = name;
        co_return true;
    }

private:
    std::shared_ptr<QPromise<void>> gate_;
};
