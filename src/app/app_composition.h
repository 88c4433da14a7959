#pragma once

// Builds the running application from its real parts: credential store,
// saved-state store, IMAP client, SMTP sender, file opener, theme store, and
// the home screen over them. Extra certificate authorities (for a
// self-hosted server, or a test server) are trusted on top of the platform's
// own store; verification is never turned off.

#include "screens/shell/file_picker.h"
#include "screens/shell/home_screen_session.h"

#include <QStringList>
#include <QTemporaryFile>

#include <memory>

struct AppCompositionOptions {
    QStringList trustedCaFiles;        // PEM files
    QStringList trustedCaDirectories;  // directories of PEM files
    QString preferencesPath;           // empty: the user's preferences file
    QString windowStatePath;           // empty: next to the preferences file
    std::shared_ptr<FilePicker> filePicker;  // empty: the system's file and folder dialogs
};

class AppComposition {
public:
    explicit AppComposition(AppCompositionOptions options);
    ~AppComposition();

    HomeScreenSession &session() { return *m_session; }
    // Loads and shows the window; false when the views failed to load.
    bool start() { return m_session->start(); }

private:
    // The platform's authorities plus the extra ones, as one PEM bundle for
    // the SMTP library (its CA file replaces the default store).
    std::unique_ptr<QTemporaryFile> m_smtpCaBundle;
    std::unique_ptr<HomeScreenSession> m_session;
};
