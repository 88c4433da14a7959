#pragma once

// Line height for a TextEdit (Qt 6.4's TextEdit has no lineHeight): applies
// a proportional line height to every block of its document whenever the
// text is set.

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class TextLineHeight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(qreal factor READ factor WRITE setFactor NOTIFY factorChanged)

public:
    using QObject::QObject;
    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    qreal factor() const { return m_factor; }
    void setFactor(qreal factor);

    Q_INVOKABLE void apply();

signals:
    void documentChanged();
    void factorChanged();

private:
    QPointer<QQuickTextDocument> m_document;
    qreal m_factor = 1.0;
    bool m_applying = false;  // the format change itself reports a text change
};
