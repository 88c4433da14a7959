#pragma once

// Searching lower-cased text without making the lower-cased copy, for the
// common case of Latin-1 text: lower-casing Latin-1 text changes it character
// by character and never leaves Latin-1, so the search can compare each
// character's lower-case form in place. Text with other characters may change
// length when lower-cased (U+0130) or map onto Latin-1 (U+212A KELVIN SIGN);
// there the answer is left to the caller.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

class LoweredLatin1Needle {
public:
    // `lowered` must be lower-cased already and Latin-1 only, and not empty.
    explicit LoweredLatin1Needle(QString lowered);

    enum class Found { yes, no, notLatin1 };
    // Whether text.toLower() contains the needle: yes or no when the text is
    // Latin-1 throughout. Text with other characters answers yes when a match
    // lies before the first of them, else notLatin1 (the caller then
    // lower-cases and searches itself).
    Found in(QStringView text) const;
    // The same for text held as Latin-1 octets (see packed_text.h), which
    // always has an answer.
    bool inLatin1(QByteArrayView latin1) const;

private:
    bool matchesAt(const char16_t *text, qsizetype length, qsizetype at, bool &notLatin1) const;
    Found scalarFrom(const char16_t *text, qsizetype length, qsizetype from) const;
    // Scans from `i` while sixteen characters remain; no: nothing found so
    // far, `i` is where the scan stopped.
    Found vectorFrom(const char16_t *text, qsizetype length, qsizetype &i) const;
    bool latin1MatchesAt(const unsigned char *text, qsizetype length, qsizetype at) const;
    bool latin1VectorFrom(const unsigned char *text, qsizetype length, qsizetype &i) const;

    QString needle_;
    // The scan looks for the pair of neighbouring characters at pairAt_ and
    // pairAt_ + 1: the Latin-1 characters whose lower case is the first
    // (second) of them, itself and at most one capital.
    qsizetype pairAt_ = 0;
    char16_t first_[2];
    char16_t second_[2];
    bool vectorScan_ = true;  // false when a character has more preimages
};

// Latin-1 lower case of a Latin-1 character (QChar::toLower, tabulated).
char16_t latin1Lower(char16_t c);

bool isLatin1Text(QStringView text);
