// What the conversation observer learns from the protocol lines libcurl shows it.
#include "sending/smtp_conversation_observer.h"

#include <gtest/gtest.h>

namespace {

// Hands the text over as one view, so a literal with several CRLF-terminated lines reaches the
// observer in a single call. The view does not own the bytes; the string literals passed in
// outlive it.
void serverSays(SmtpConversationObserver &observer, const char *lines)
{
    observer.replyReceived(QByteArrayView(lines));
}

TEST(SmtpConversationObserver, learnsOfferedMechanismsFromTheLatestGreeting)
{
    SmtpConversationObserver observer;
    EXPECT_FALSE(observer.greeted());
    serverSays(observer, "220 smtp.test ESMTP\r\n");
    EXPECT_TRUE(observer.greeted());
    observer.commandSent("EHLO host\r\n");
    // In a multi-line reply "250-" marks a line with more to follow and "250 " the last one. The
    // AUTH line names CRAM-MD5 and LOGIN, so login is offered and plain is not.
    serverSays(observer, "250-smtp.test\r\n250-AUTH CRAM-MD5 LOGIN\r\n250 STARTTLS\r\n");
    EXPECT_TRUE(observer.offersLogin());
    EXPECT_FALSE(observer.offersPlain());

    // After STARTTLS only what the second EHLO reply says counts.
    observer.commandSent("STARTTLS\r\n");
    serverSays(observer, "220 go ahead\r\n");
    observer.commandSent("EHLO host\r\n");
    // AUTH is spelled with an equals sign here and must still count as an offer of PLAIN. LOGIN
    // came only from the first EHLO reply, so it has to be gone by now.
    serverSays(observer, "250-smtp.test\r\n250-AUTH=PLAIN\r\n250 8BITMIME\r\n");
    EXPECT_FALSE(observer.offersLogin());
    EXPECT_TRUE(observer.offersPlain());
    EXPECT_EQ(observer.lastReplyCode(), 250);
}

TEST(SmtpConversationObserver, followsAuthenticationWithoutLookingAtCredentials)
{
    struct AuthCase {
        const char *what;
        const char *finalReply;
        bool authenticated;
    };
    for (const AuthCase &c : {AuthCase{"accepted", "235 2.7.0 ok\r\n", true},
                              AuthCase{"refused", "535 5.7.8 invalid\r\n", false}}) {
        SCOPED_TRACE(c.what);
        SmtpConversationObserver observer;
        serverSays(observer, "220 hi\r\n");
        observer.commandSent("EHLO host\r\n");
        serverSays(observer, "250-x\r\n250 AUTH LOGIN PLAIN\r\n");
        observer.commandSent("AUTH LOGIN\r\n");
        EXPECT_TRUE(observer.authenticationStarted());
        // A 334 reply asks for another credential line, so the next commandSent carries data and
        // not a command. If the "EHLO" below were taken for a new greeting, the offers learned
        // above could be dropped and the closing offersLogin check would fail.
        serverSays(observer, "334 VXNlcm5hbWU6\r\n");
        // The credential lines look like anything; "QUIT" and "EHLO" included.
        observer.commandSent("EHLO\r\n");
        serverSays(observer, "334 UGFzc3dvcmQ6\r\n");
        observer.commandSent("QUIT\r\n");
        // The 334 replies are only intermediate steps. The verdict comes with the final reply: 235
        // sets the flag, 535 leaves it false.
        EXPECT_FALSE(observer.authenticated());
        serverSays(observer, c.finalReply);
        EXPECT_EQ(observer.authenticated(), c.authenticated);
        EXPECT_TRUE(observer.offersLogin());
    }
}

TEST(SmtpConversationObserver, theFarewellDoesNotHideARefusal)
{
    SmtpConversationObserver observer;
    serverSays(observer, "220 hi\r\n");
    observer.commandSent("RCPT TO:<recusado@x.org>\r\n");
    serverSays(observer, "550 5.1.1 no such user\r\n");
    observer.commandSent("QUIT\r\n");
    serverSays(observer, "221 bye\r\n");
    // The 221 that answers QUIT must not replace the 550, because classifySmtpConversation uses
    // the last reply code to tell a refusal from a broken connection.
    EXPECT_EQ(observer.lastReplyCode(), 550);
}

TEST(SmtpConversationObserver, withoutAuthNothingIsOfferedOrAuthenticated)
{
    SmtpConversationObserver observer;
    serverSays(observer, "220-first\r\n220 second\r\n");
    observer.commandSent("EHLO host\r\n");
    // SIZE is an extension that has nothing to do with AUTH, so a multi-line EHLO reply alone must
    // not switch any offer on.
    serverSays(observer, "250-x\r\n250 SIZE 1000\r\n");
    EXPECT_FALSE(observer.offersLogin());
    EXPECT_FALSE(observer.offersPlain());
    EXPECT_FALSE(observer.authenticationStarted());
    EXPECT_FALSE(observer.authenticated());
}

} // namespace
