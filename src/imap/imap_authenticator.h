#pragma once

// The IMAP conversation behind account checks, synchronisation pages and
// whole-message fetches: connect, LOGIN, pick the mailbox (INBOX, or the spam
// mailbox found through LIST), SELECT, SEARCH, FETCH, LOGOUT, each with its
// fixed tag, over a fresh ImapSession per call.

#include "imap/imap_client.h"
#include "imap/imap_session.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TavriImapAuthenticator : public ImapClient {
public:
    using Clock = std::function<QDateTime()>;
    using CommandObserver = std::function<void(const QString &tag, const QString &command)>;

    explicit TavriImapAuthenticator(ImapConnectionOptions options = {},
                                    Clock now = &QDateTime::currentDateTime);

    // Each call copies what it needs, so the authenticator may be destroyed
    // while a conversation still runs.
    QCoro::Task<TavriLoginResult> login(TavriLoginRequest request) override;

    // For tests: sees every command as sent (LOGIN carries the password).
    void setCommandObserver(CommandObserver observer) { m_observer = std::move(observer); }

private:
    ImapConnectionOptions m_options;
    Clock m_now;
    CommandObserver m_observer;
};

// The user messages of the conversation's outcomes.
namespace TavriImapMessages {
inline const QString success = QStringLiteral("Conta adicionada com sucesso.");
inline const QString wrongCredentials =
    QStringLiteral("Email ou senha incorretos. Confira os dados e tente novamente.");
inline const QString unconfirmed = QStringLiteral("Não foi possível confirmar a conta. Tente novamente.");
inline const QString cannotConnect = QStringLiteral(
    "Não foi possível conectar ao servidor deste email. Verifique o email, a internet e tente novamente.");
inline const QString invalidEmail = QStringLiteral("Informe um email válido para continuar.");
inline const QString timedOut =
    QStringLiteral("O servidor demorou para responder. Verifique sua internet e tente novamente.");
inline const QString tlsFailure = QStringLiteral("Falha na conexão segura com o servidor. Tente novamente.");
inline const QString otherError = QStringLiteral("Erro ao adicionar a conta. Confira os dados e tente novamente.");
} // namespace TavriImapMessages

// The mailbox to read as spam in a LIST reply: the first one flagged \Junk,
// else the first whose name is spam or junk (alone or as the last level).
std::optional<QString> findSpamMailbox(const QStringList &listReply);

// The UIDs to fetch next: the newest 20 that are 1 or more and not known,
// ascending.
QList<qint64> nextMissingUidPage(const QList<qint64> &uids, const QSet<qint64> &knownUids);

namespace TavriImap {

// The mailbox name at the end of a LIST line, unquoted; none when absent.
std::optional<QString> mailboxNameFromListLine(const QString &line);
// The message count of a SELECT reply; 0 when it reports none.
qint64 parseExists(const QStringList &reply);
// The UIDs of a SEARCH reply, in the order given.
QList<qint64> parseSearchUids(const QStringList &reply);
// The date for SEARCH SINCE, in local time: 5-Mar-2024.
QString imapSearchDate(const QDateTime &moment);

} // namespace TavriImap
