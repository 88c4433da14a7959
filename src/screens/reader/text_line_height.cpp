/*
 * Sets a proportional line height on all blocks of a text document. A new document or factor
 * applies it at once; nothing here listens for text changes, so apply has to be called again after
 * those.
 */
#include "screens/reader/text_line_height.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

void TextLineHeight::setDocument(QQuickTextDocument *document)
{
    if (m_document == document) return;
    m_document = document;
    emit documentChanged();
    apply();
}

void TextLineHeight::setFactor(qreal factor)
{
    if (qFuzzyCompare(m_factor, factor)) return;
    m_factor = factor;
    emit factorChanged();
    apply();
}

void TextLineHeight::apply()
{
    if (m_applying || !m_document || !m_document->textDocument()) return;
    m_applying = true;
    QTextDocument *document = m_document->textDocument();
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // The height is a percentage: a factor of 1.5 becomes 150.
    format.setLineHeight(m_factor * 100.0, QTextBlockFormat::ProportionalHeight);
    // Merging changes the line height alone and leaves the blocks' other formatting in place.
    cursor.mergeBlockFormat(format);
    m_applying = false;
}
