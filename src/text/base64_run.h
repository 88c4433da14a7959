#pragma once

// Spotting base64 that was never decoded in what should be readable text.

#include "text/ecma_whitespace.h"

#include <QStringView>

// Whether the text, once its white space (isEcmaWhitespace) is removed, holds
// `minimum` or more characters of the base64 alphabet (A-Z, a-z, 0-9, "+",
// "/", "=") in a row. Base64 wrapped over many lines is one run; in prose,
// punctuation and non-ASCII letters break the runs.
bool holdsBase64Run(QStringView text, qsizetype minimum, WhiteSpaceForm form = WhiteSpaceForm::Any);
