/*
 * Cuts the text into offset ranges once, in setText(), and builds a piece's string only when
 * data() is asked for it. Text and ranges must change together inside the reset, as the ranges
 * index into that text.
 */
#include "screens/reader/body_chunk_model.h"

void BodyChunkModel::setText(const QString &text)
{
    // Shared data settles equality without comparing a long text.
    if (text.isSharedWith(m_text) || text == m_text) return;
    beginResetModel();
    m_text = text;
    m_chunks = splitBodyIntoChunks(m_text);
    endResetModel();
    emit textChanged();
}

int BodyChunkModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_chunks.size());
}

QVariant BodyChunkModel::data(const QModelIndex &index, int role) const
{
    if (role != ChunkTextRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const BodyChunk &chunk = m_chunks.at(index.row());
    return m_text.mid(chunk.start, chunk.length);
}

QHash<int, QByteArray> BodyChunkModel::roleNames() const
{
    return {{ChunkTextRole, "chunkText"}};
}
