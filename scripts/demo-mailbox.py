#!/usr/bin/python3
"""Writes a few dozen realistic messages (Portuguese, some with attachments,
HTML and quoted replies) into a Maildir for the demonstration, dated over
the last weeks so that the first seven-day fetch already finds some.

Usage: demo-mailbox.py MAILDIR ADDRESS
"""

import os
import random
import sys
import time
from email.message import EmailMessage
from email.utils import format_datetime, make_msgid
from datetime import datetime, timedelta, timezone

PEOPLE = [
    ("Carla Dias", "carla.dias@exemplo.com.br"),
    ("Bruno Almeida", "bruno@fornecedor.com.br"),
    ("Equipe Financeiro", "financeiro@empresa.com.br"),
    ("Mariana Costa", "mariana.costa@universidade.edu.br"),
    ("João Pereira", "joao.pereira@exemplo.com"),
    ("Suporte Nuvem", "suporte@nuvem.example"),
    ("Ana Lima", "ana.lima@exemplo.org"),
]

TOPICS = [
    ("Proposta comercial revisada", "Segue a proposta com os valores ajustados conforme conversamos na reunião de ontem."),
    ("Reunião de planejamento", "Podemos marcar a reunião de planejamento para quinta-feira às 14h? Envio a pauta em seguida."),
    ("Relatório mensal", "O relatório de resultados do mês está pronto. Os números de vendas cresceram 8% em relação ao mês anterior."),
    ("Fatura de serviços", "A fatura referente aos serviços prestados vence no dia 20. O boleto segue em anexo."),
    ("Convite: workshop de segurança", "Convidamos você para o workshop sobre boas práticas de segurança da informação."),
    ("Atualização do projeto", "A primeira etapa do projeto foi concluída. Próximos passos: testes com usuários e ajustes finais."),
    ("Férias coletivas", "Lembramos que as férias coletivas começam no dia 22 de dezembro e terminam em 5 de janeiro."),
    ("Contrato para assinatura", "Encaminho o contrato para assinatura digital. Qualquer dúvida, estou à disposição."),
    ("Pedido confirmado", "Seu pedido foi confirmado e será entregue em até cinco dias úteis."),
    ("Dúvida sobre o orçamento", "Fiquei com uma dúvida sobre o item 3 do orçamento: ele inclui a instalação?"),
]

SPAM = [
    ("Você ganhou um prêmio!!!", "Clique aqui para resgatar seu prêmio exclusivo antes que expire."),
    ("Oferta imperdível só hoje", "Descontos de até 90% em produtos selecionados. Não perca!"),
    ("Sua conta será bloqueada", "Confirme seus dados imediatamente para evitar o bloqueio da conta."),
]


def write(maildir, message, when, seen):
    sub = "cur" if seen else "new"
    os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    stamp = int(when.timestamp())
    name = f"{stamp}.{random.randrange(10**9)}.demo" + (":2,S" if seen else "")
    path = os.path.join(maildir, sub, name)
    with open(path, "wb") as out:
        out.write(bytes(message))
    os.utime(path, (stamp, stamp))


def make(address, person, subject, text, when, reply=False, html=False, attachment=None):
    message = EmailMessage()
    message["From"] = f"{person[0]} <{person[1]}>"
    message["To"] = address
    message["Subject"] = ("Re: " if reply else "") + subject
    message["Date"] = format_datetime(when)
    message["Message-ID"] = make_msgid(domain="demo.tavrimail.test")
    body = f"Olá,\n\n{text}\n\nAbraços,\n{person[0]}\n"
    if reply:
        body += f"\nEm {format_datetime(when - timedelta(days=1))}, você escreveu:\n> Obrigado pelo retorno.\n> Aguardo novidades.\n"
    message.set_content(body)
    if html:
        message.add_alternative(
            f"<html><body><p>Olá,</p><p>{text}</p>"
            f"<p><a href=\"https://exemplo.com.br/acompanhar?utm_source=email&utm_campaign=demo\">Acompanhe aqui</a></p>"
            f"<p>Abraços,<br>{person[0]}</p></body></html>",
            subtype="html")
    if attachment:
        name, content, maintype, subtype = attachment
        message.add_attachment(content, maintype=maintype, subtype=subtype, filename=name)
    return message


def main():
    maildir, address = sys.argv[1], sys.argv[2]
    random.seed(7)
    now = datetime.now(timezone.utc)
    count = 0
    for i in range(36):
        person = PEOPLE[i % len(PEOPLE)]
        subject, text = TOPICS[i % len(TOPICS)]
        when = now - timedelta(hours=5 + i * 17 + random.randrange(0, 5))
        attachment = None
        if i % 6 == 0:
            attachment = ("relatorio.txt", f"Relatório de teste {i}\nTotal: R$ {1000 + i * 37},00\n".encode(), "text", "plain")
        elif i % 6 == 3:
            attachment = ("orcamento.csv", b"item;valor\ninstalacao;1200\nlicencas;3400\n", "text", "csv")
        message = make(address, person, subject, text, when, reply=(i % 4 == 1), html=(i % 3 == 2),
                       attachment=attachment)
        write(maildir, message, when, seen=i > 4)
        count += 1
    junk = os.path.join(maildir, ".Junk")
    for i, (subject, text) in enumerate(SPAM):
        when = now - timedelta(hours=9 + i * 30)
        message = make(address, ("Promoções", "ofertas@promo.example"), subject, text, when, html=True)
        write(junk, message, when, seen=False)
        count += 1
    print(count)


if __name__ == "__main__":
    main()
