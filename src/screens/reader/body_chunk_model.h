#pragma once

// The shown body as a list of pieces (see body_chunks.h) for a virtualised
// view, plus the whole text for copying. Setting the same text again keeps
// the list (and the reader's scroll position) as it is.

#include "screens/reader/body_chunks.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

class BodyChunkModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the message reader")
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    enum Role { ChunkTextRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    const QList<BodyChunk> &chunks() const { return m_chunks; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void textChanged();

private:
    QString m_text;
    QList<BodyChunk> m_chunks = {BodyChunk{}};
};
