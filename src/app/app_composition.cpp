/*
 * Turns the start options into a home screen session with its real parts. The constructor reads
 * the extra certificate authorities once and gives them to both mail directions: IMAP gets the
 * certificates themselves, SMTP the name of a bundle file. One credential store and one
 * saved-state store are shared between the parts that use them, so both are built first. The
 * finished parts are then moved into the session.
 */
#include "app/app_composition.h"

#include "app/desktop_file_opener.h"
#include "controller/saved_state_mailbox_storage.h"
#include "imap/imap_authenticator.h"
#include "screens/shell/saved_state_theme_mode_store.h"
#include "sending/tavri_smtp_sender.h"
#include "storage/preferences.h"
#include "storage/saved_state.h"
#include "storage/secure_credential_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

// A path that cannot be read, or that holds no PEM certificate, adds nothing and reports no error.
QList<QSslCertificate> extraAuthorities(const AppCompositionOptions &options)
{
    QList<QSslCertificate> certificates;
    for (const QString &file : options.trustedCaFiles)
        certificates += QSslCertificate::fromPath(file, QSsl::Pem);
    for (const QString &directory : options.trustedCaDirectories) {
        const QDir dir(directory);
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Readable))
            certificates += QSslCertificate::fromPath(entry.absoluteFilePath(), QSsl::Pem);
    }
    return certificates;
}

// Returns null when there are no extra certificates or the file cannot be opened; the constructor
// then passes an empty file name to the SMTP sender.
std::unique_ptr<QTemporaryFile> writeCaBundle(const QList<QSslCertificate> &extra)
{
    if (extra.isEmpty()) return nullptr;
    auto bundle = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tavrimail-ca-XXXXXX.pem"));
    if (!bundle->open()) return nullptr;
    for (const QSslCertificate &certificate : QSslConfiguration::systemCaCertificates() + extra)
        bundle->write(certificate.toPem());
    bundle->flush();
    return bundle;
}

} // namespace

AppComposition::AppComposition(AppCompositionOptions options)
{
    const QList<QSslCertificate> extra = extraAuthorities(options);
    m_smtpCaBundle = writeCaBundle(extra);

    auto credentials = std::make_shared<SecureCredentialStore>();
    SavedStateStoreOptions storeOptions;
    storeOptions.preferencesPath =
        options.preferencesPath.isEmpty() ? defaultPreferencesPath() : options.preferencesPath;
    auto savedState = std::make_shared<SavedStateStore>(storeOptions, credentials);

    ImapConnectionOptions imapOptions;
    imapOptions.extraTrustedCas = extra;

    HomeScreenParts parts;
    parts.imapClient = std::make_shared<TavriImapAuthenticator>(imapOptions);
    parts.storage = std::make_shared<SavedStateMailboxStorage>(savedState, credentials);
    parts.mailSender = std::make_shared<TavriSmtpSender>(
        std::chrono::seconds(60), std::chrono::seconds(25),
        m_smtpCaBundle ? m_smtpCaBundle->fileName() : QString());
    parts.fileOpener = std::make_shared<DesktopFileOpener>();
    parts.themeStore = std::make_shared<SavedStateThemeModeStore>(savedState);
    parts.filePicker = options.filePicker;
    // Reads storeOptions rather than options because the default path is already filled in there:
    // preferences at /p/prefs give /p/window-state.ini.
    parts.windowStatePath = options.windowStatePath.isEmpty()
        ? QFileInfo(storeOptions.preferencesPath).absolutePath() + QStringLiteral("/window-state.ini")
        : options.windowStatePath;
    m_session = std::make_unique<HomeScreenSession>(std::move(parts));
}

// Members are destroyed in reverse order of declaration: first the session, then the bundle, whose
// file QTemporaryFile deletes.
AppComposition::~AppComposition() = default;
