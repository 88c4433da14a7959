#include "support/mail_corpus.h"

QString mailOctetText(const QByteArray &wire)
{
    QByteArray lf = wire;
    lf.replace("\r\n", "\n");
    return QString::fromLatin1(lf);
}

QString CorpusMail::octetText() const { return mailOctetText(wire); }

CorpusMail generateCorpusMail(CorpusMailKind kind, std::uint32_t seed)
{
    return generateCorpusMailOfSize(kind, 0, seed);
}

QList<CorpusMail> generateMailCorpus(int count, std::uint32_t seed)
{
    return generateMailCorpusOfSize(count, 0, seed);
}

CorpusMail generateCorpusMailOfSize(CorpusMailKind kind, qsizetype, std::uint32_t seed)
{
    CorpusMail mail;
    mail.kind = kind;
    mail.wire = "From: Teste <teste@example.com>\r\nSubject: Mensagem " + QByteArray::number(seed)
        + "\r\nDate: Mon, 1 Dec 2025 10:00:00 -0300\r\n\r\nOla.\r\n";
    return mail;
}

QList<CorpusMail> generateMailCorpusOfSize(int count, qsizetype targetOctets, std::uint32_t seed)
{
    QList<CorpusMail> mails;
    for (int i = 0; i < count; ++i)
        mails.append(generateCorpusMailOfSize(static_cast<CorpusMailKind>(i % 6), targetOctets, seed + i));
    return mails;
}
