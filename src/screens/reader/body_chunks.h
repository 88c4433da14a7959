#pragma once

// A long message body cut into pieces that a text view lays out quickly.
// One text item laying out megabytes of text holds the window for seconds;
// a list of pieces lays out only what is on screen.
//
// Pieces end where a line ends whenever one does within the limit: the line
// break itself is left out (each piece is shown as a block of its own, so the
// break is already there). A line longer than the limit is cut after its last
// space within the limit, else at the limit; a cut never splits a surrogate
// pair or a CR LF. Text within the limit is one piece, unchanged.

#include <QList>
#include <QStringView>

struct BodyChunk {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const BodyChunk &, const BodyChunk &) = default;
};

inline constexpr qsizetype defaultBodyChunkLength = 4000;

QList<BodyChunk> splitBodyIntoChunks(QStringView text, qsizetype maxLength = defaultBodyChunkLength);
