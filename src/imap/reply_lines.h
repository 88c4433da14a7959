#pragma once

// Cutting a server's octet stream into reply lines, keeping track of which
// lines are literal data (message octets announced by "{N}") and which are
// protocol. The session reads the wire with it; the parse-fetch tool and the
// tests read saved replies with it, so both see the same lines.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// The lines of one reply, in arrival order, without their terminators.
// inLiteral[i] tells whether line i began inside a literal: such a line is
// message data however much it looks like protocol ("* 2 FETCH ...", "h1 OK").
struct ImapReply {
    QStringList lines;
    QList<bool> inLiteral;

    void append(QString line, bool insideLiteral)
    {
        lines.append(std::move(line));
        inLiteral.append(insideLiteral);
    }
    bool isLiteralLine(qsizetype index) const { return index < inLiteral.size() && inLiteral[index]; }
};

// One line as the reader hands it out.
struct ImapLine {
    QString text;
    // The line began inside a literal.
    bool insideLiteral = false;
    // Octet count of a literal this line announces ("{N}" at its end, outside
    // literal data); -1 when it announces none.
    qint64 announcedLiteral = -1;
};

// Latin-1 lines from an octet stream fed in pieces of any size. Lines end at
// LF, CR LF or a lone CR; an LF right after a CR (possibly in the next piece)
// belongs to the same line end. A line ending in "{N}" announces a literal:
// the next N octets are message data, still cut into lines but marked as
// being inside the literal. When a literal ends inside a line and the rest of
// that line closes the FETCH response (see closesFetchResponse), the two are
// handed out as two lines: the literal's last octets, then the framing.
class ImapLineReader {
public:
    using LineHandler = std::function<void(ImapLine &&line)>;

    // Cuts the octets; the handler gets every line completed by them.
    void feed(QByteArrayView octets, const LineHandler &handler);
    // Ends the input: a line still open (no terminator) is handed out too.
    void finish(const LineHandler &handler);

    // Octets of the line not yet ended.
    qsizetype openLineSize() const { return m_line.size(); }

private:
    void openLine(bool inLiteral);
    void endLine(bool terminatorInLiteral, const LineHandler &handler);
    void startAnnouncedLiteral();

    QByteArray m_line;
    bool m_lineOpen = false;
    bool m_lineStartsInLiteral = false;
    qsizetype m_literalTailFrom = 0;  // index in m_line where literal data ended; -1 while inside
    bool m_skipLineFeed = false;      // a CR just ended a line; a following LF belongs to it
    bool m_lineFeedInLiteral = false;
    qint64 m_announcedLiteral = 0;    // octet count of a {N} waiting for its line end
    qint64 m_literalRemaining = 0;
};

// A whole saved reply read as the session reads the wire: literal
// boundaries come from the "{N}" counts; a final line without terminator is
// still a line.
ImapReply imapReplyFromBytes(QByteArrayView bytes);
// Reply lines known only as text (their terminators lost): the literal
// boundaries are found from the "{N}" counts as if every line had ended in
// CR LF, the line end IMAP prescribes. A line in which a literal ends is cut
// as the reader cuts it, so the reply may hold more lines than given.
ImapReply imapReplyFromLines(const QStringList &lines);

// A fetch-item line that continues a FETCH response with the body item:
// optional white space, then BODY[ or BODY.PEEK[ (any letter case).
bool isFetchBodyItemLine(QStringView line);

// Whether the protocol text that follows a literal on its line, or on the
// line after it, reads as the end of a FETCH response: ")" or a space and
// further fetch items, ending in ")" (trailing blanks aside). Only then is
// the literal's announced end taken as the end of the message; a count that
// does not match what follows is not trusted to cut message text.
bool closesFetchResponse(QByteArrayView protocolText);
bool closesFetchResponse(QStringView protocolText);

// The octet count announced by "{N}" at the very end of the text, or -1.
// An absurdly large count gives the largest qint64.
qint64 announcedLiteralSize(QByteArrayView text);
