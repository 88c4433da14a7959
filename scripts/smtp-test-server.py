#!/usr/bin/python3
"""SMTP test server for the sending tests, on aiosmtpd.

Listens on free loopback ports, one listener per kind of server the tests need,
and writes the ports to STATE_DIR/state.json once every listener is up:

  implicit        TLS from the first byte, AUTH LOGIN and PLAIN
  starttls        plain start, STARTTLS required, AUTH LOGIN and PLAIN
  plain           plain SMTP without STARTTLS (never offers AUTH)
  untrusted       implicit TLS with a certificate from a CA the tests do not trust
  plainAuthOnly   implicit TLS offering AUTH PLAIN only
  noAuth          implicit TLS offering no AUTH at all

Every received message is saved under STATE_DIR/mail/ as NNNN.eml (raw data)
and NNNN.json (listener, envelope, authenticated user, structure). Every command
line is appended to STATE_DIR/commands-<listener>.log with AUTH arguments
masked; authentication results go to the same log without the password.
The server stops on SIGTERM or after --max-lifetime seconds.
"""

import argparse
import asyncio
import json
import logging
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mail_structure  # noqa: E402


class CommandLog(logging.Handler):
    """Collects aiosmtpd's per-line log records ('%r >> %r') into per-listener files."""

    def __init__(self):
        super().__init__(level=logging.INFO)
        self.files = {}  # client peer address -> log path of the listener it talks to

    def emit(self, record):
        if record.msg != "%r >> %r" or len(record.args) != 2:
            return
        peer, line = record.args
        path = self.files.get(peer)
        if path is None:
            return
        printable = bytes(b if 32 <= b < 127 else ord("?") for b in line)
        with open(path, "ab") as log:
            log.write(printable + b"\n")


class LoggingSMTP(SMTP):
    """Registers each connection with the command log of its listener."""

    def __init__(self, handler, command_log, **kwargs):
        super().__init__(handler, **kwargs)
        self.command_log = command_log

    async def _handle_client(self):
        self.command_log.files[self.session.peer] = self.event_handler.log_path
        try:
            return await super()._handle_client()
        finally:
            self.command_log.files.pop(self.session.peer, None)


class Handler:
    def __init__(self, name, state_dir, refuse_prefix, hide_auth):
        self.name = name
        self.hide_auth = hide_auth
        self.mail_dir = os.path.join(state_dir, "mail")
        self.log_path = os.path.join(state_dir, f"commands-{name}.log")
        self.refuse_prefix = refuse_prefix

    def log(self, text):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(text + "\n")

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.hide_auth:
            responses = [r for r in responses if not r[4:].upper().startswith("AUTH")]
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith(self.refuse_prefix):
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        os.makedirs(self.mail_dir, exist_ok=True)
        number = len([n for n in os.listdir(self.mail_dir) if n.endswith(".eml")])
        while True:
            base = os.path.join(self.mail_dir, f"{self.name}-{number:04d}")
            try:
                fd = os.open(base + ".eml", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
                break
            except FileExistsError:
                number += 1
        with os.fdopen(fd, "wb") as out:
            out.write(raw)
        login = session.auth_data.login.decode("utf-8", "replace") if session.auth_data else None
        record = {
            "listener": self.name,
            "mailFrom": envelope.mail_from,
            "rcptTos": envelope.rcpt_tos,
            "authenticatedAs": login,
            "structure": mail_structure.describe(raw),
        }
        with open(base + ".json.tmp", "w", encoding="utf-8") as out:
            json.dump(record, out)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 Message accepted"


def make_authenticator(handler, user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "replace")
        ok = login == user and auth_data.password.decode("utf-8", "replace") == password
        handler.log(f"AUTHENTICATION {mechanism} {login} {'accepted' if ok else 'refused'}")
        # handled=False: aiosmtpd answers the refusal (535) itself.
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)
    return authenticate


def tls_context(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


async def serve(args):
    logging.basicConfig(level=logging.WARNING)
    command_log = CommandLog()
    mail_log = logging.getLogger("mail.log")
    mail_log.setLevel(logging.INFO)
    mail_log.propagate = False
    mail_log.addHandler(command_log)

    certs = args.certs
    trusted = tls_context(os.path.join(certs, "server.pem"), os.path.join(certs, "server.key"))
    untrusted = tls_context(os.path.join(certs, "untrusted-server.pem"), os.path.join(certs, "untrusted-server.key"))
    listeners = [
        # name, implicit TLS context, STARTTLS context, authenticate, excluded mechanisms
        ("implicit", trusted, None, True, []),
        ("starttls", None, trusted, True, []),
        ("plain", None, None, True, []),
        ("untrusted", untrusted, None, True, []),
        ("plainAuthOnly", trusted, None, True, ["LOGIN"]),
        ("noAuth", trusted, None, False, []),
    ]
    loop = asyncio.get_running_loop()
    ports = {}
    servers = []
    for name, implicit_context, starttls_context, authenticate, excluded in listeners:
        handler = Handler(name, args.state_dir, args.refuse_prefix, hide_auth=not authenticate)
        open(handler.log_path, "w").close()

        def factory(handler=handler, implicit_context=implicit_context, starttls_context=starttls_context,
                    authenticate=authenticate, excluded=excluded):
            # aiosmtpd only counts STARTTLS as TLS; an implicit-TLS listener is
            # encrypted from the first byte, so AUTH may be offered at once.
            kwargs = dict(hostname="smtp.test", auth_require_tls=implicit_context is None,
                          auth_exclude_mechanism=excluded)
            if starttls_context is not None:
                kwargs.update(tls_context=starttls_context, require_starttls=True)
            if authenticate:
                kwargs.update(authenticator=make_authenticator(handler, args.user, args.password),
                              auth_required=True)
            return LoggingSMTP(handler, command_log, **kwargs)

        server = await loop.create_server(factory, host="127.0.0.1", port=0, ssl=implicit_context)
        port = server.sockets[0].getsockname()[1]
        ports[name] = port
        servers.append(server)

    state = {
        "host": "127.0.0.1",
        "ports": ports,
        "user": args.user,
        "password": args.password,
        "ca": os.path.join(certs, "ca.pem"),
        "mailDir": os.path.join(args.state_dir, "mail"),
        "stateDir": args.state_dir,
        "refusePrefix": args.refuse_prefix,
        "pid": os.getpid(),
    }
    tmp = os.path.join(args.state_dir, "state.json.tmp")
    with open(tmp, "w", encoding="utf-8") as out:
        json.dump(state, out)
    os.replace(tmp, os.path.join(args.state_dir, "state.json"))

    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    try:
        await asyncio.wait_for(stop.wait(), timeout=args.max_lifetime)
    except asyncio.TimeoutError:
        pass
    for server in servers:
        server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state-dir", required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--user", default="remetente@tavri.test")
    parser.add_argument("--password", default="senha-de-teste-smtp")
    parser.add_argument("--refuse-prefix", default="recusado")
    parser.add_argument("--max-lifetime", type=float, default=1800)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
