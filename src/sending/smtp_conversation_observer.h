#pragma once

// Follows an SMTP conversation from the client's side, one protocol line at a
// time, to learn what libcurl does not report: whether the server greeted,
// which AUTH mechanisms it offered, whether authentication succeeded and what
// the last reply code was. Of the client's lines only the command verb is
// looked at, so credentials never pass through here.

#include <QByteArrayView>

class SmtpConversationObserver {
public:
    void commandSent(QByteArrayView line);
    void replyReceived(QByteArrayView lines);

    bool greeted() const { return greeted_; }
    bool offersLogin() const { return offersLogin_; }
    bool offersPlain() const { return offersPlain_; }
    bool authenticationStarted() const { return authStarted_; }
    bool authenticated() const { return authenticated_; }
    // Code of the last complete reply before QUIT (libcurl says QUIT while it
    // reports a failure, and the farewell must not hide the refusal), 0 when none.
    int lastReplyCode() const { return lastReplyCode_; }

private:
    enum class Command { none, greeting, hello, other, auth, quit };
    void replyLine(QByteArrayView line);

    Command lastCommand_ = Command::none;
    bool greeted_ = false;
    bool offersLogin_ = false;
    bool offersPlain_ = false;
    bool authStarted_ = false;
    bool authInProgress_ = false;
    bool authenticated_ = false;
    int lastReplyCode_ = 0;
};
