#pragma once

// Finds header lines ("Name: value" with folded continuation lines) anywhere
// in a text, the way the MIME code looks headers up: a line starts at the
// beginning of the text or after any line terminator, the name matches in any
// ASCII letter case, white space after the colon stays on the line (an empty
// value is empty), and continuation lines start with a space or a tab.
// Hand-written instead of a multi-line pattern: this runs for every header of
// every message at start-up and over bodies of many megabytes.

#include <QStringView>

#include <initializer_list>
#include <optional>
#include <vector>

struct HeaderLineMatch {
    qsizetype nameIndex;   // which of the names matched
    qsizetype nameStart;   // start of the line
    qsizetype valueStart;  // after the colon and the spaces/tabs after it
    qsizetype valueEnd;    // end of the last continuation line
};

// Walks the header lines of one text. Only line starts whose first character
// can begin one of the names are examined; they are found eight characters at
// a time.
class HeaderLineFinder {
public:
    explicit HeaderLineFinder(QStringView text) : text_(text) {}

    // The first header line at or after `from` (a line start is only taken
    // when it lies at 0 or just after a line terminator) whose name is one of
    // `names`.
    std::optional<HeaderLineMatch> find(qsizetype from, std::initializer_list<QStringView> names) const;

private:
    QStringView text_;
};

// The line starts of a text where a name with one given first letter (in
// either case) can begin, found in one pass. Looking several such names up
// then examines only these lines instead of scanning the text once per name:
// a part's body is searched to its end for every header it lacks.
class HeaderLineIndex {
public:
    HeaderLineIndex(QStringView text, char16_t firstLetter);
    // The index of `text`, a copy of the slice of the enclosing index's text
    // that starts at `offset`: taken from the enclosing index without a scan.
    HeaderLineIndex(QStringView text, const HeaderLineIndex &enclosing, qsizetype offset);

    // Whether every name may be looked up here (all begin with the letter).
    bool covers(std::initializer_list<QStringView> names) const;

    // What HeaderLineFinder(text).find(from, names) gives; `names` must be covered.
    std::optional<HeaderLineMatch> find(qsizetype from, std::initializer_list<QStringView> names) const;

private:
    QStringView text_;
    char16_t folded_;
    std::vector<qsizetype> lineStarts_;  // ascending, all after 0
};
