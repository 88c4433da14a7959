#!/usr/bin/python3
"""Name server and web servers for the server-discovery tests, on loopback.

Starts, and prints one JSON line with their addresses once all are up:

  dns         a UDP name server on port 53 of a free 127.x.y.z address (port 53
              is the only one Qt's lookups ask, so this needs root), answering
              from the zone below; names under silentdns.test get no answer
  silentDns   another 127.x.y.z:53 that receives and never answers
  https       a TLS web server on 127.0.0.1 with a certificate for the test
              names, signed by the tests' CA; it serves by Host header
  http        a plain web server whose every file is a valid configuration
              (the target of the redirect that must not be followed)

Runs until its standard input closes (the test process ended).
Usage: discovery-test-servers.py CA_DIR
"""

import http.server
import json
import os
import random
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

from dnslib import DNSLabel, DNSRecord, MX, QTYPE, RCODE, RR, SRV

DOMAINS = ["srv.test", "starttls.test", "hostile.test", "outside.test", "file.test", "wellknown.test",
           "huge.test", "plain.test", "redirect.test", "mx.test", "silentdns.test", "silentweb.test",
           "untrusted.test"]


def config(imap_host, smtp_host, smtp_socket="SSL", smtp_port=465, imap_socket="SSL", auth="password-cleartext"):
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<clientConfig version="1.1"><emailProvider id="x">
<incomingServer type="imap"><hostname>{imap_host}</hostname><port>993</port>
<socketType>{imap_socket}</socketType><username>%EMAILADDRESS%</username>
<authentication>{auth}</authentication></incomingServer>
<outgoingServer type="smtp"><hostname>{smtp_host}</hostname><port>{smtp_port}</port>
<socketType>{smtp_socket}</socketType><username>%EMAILADDRESS%</username>
<authentication>{auth}</authentication></outgoingServer>
</emailProvider></clientConfig>
""".encode()


def srv(name, target, port, priority=0, weight=0):
    return RR(name, QTYPE.SRV, ttl=60, rdata=SRV(priority=priority, weight=weight, port=port, target=target))


ZONE = {
    ("_imaps._tcp.srv.test", "SRV"): [srv("_imaps._tcp.srv.test", "imap.srv.test.", 993)],
    ("_submissions._tcp.srv.test", "SRV"): [srv("_submissions._tcp.srv.test", "smtp.srv.test.", 465)],
    ("_imaps._tcp.starttls.test", "SRV"): [srv("_imaps._tcp.starttls.test", "mail.starttls.test.", 993)],
    ("_submission._tcp.starttls.test", "SRV"): [srv("_submission._tcp.starttls.test", "mail.starttls.test.", 587)],
    # Port 0, a target with a NUL byte, and "." (no service): nothing usable.
    ("_imaps._tcp.hostile.test", "SRV"): [
        srv("_imaps._tcp.hostile.test", "imap.hostile.test.", 0),
        srv("_imaps._tcp.hostile.test", DNSLabel([b"imap\x00", b"hostile", b"test"]), 993),
        srv("_imaps._tcp.hostile.test", ".", 993),
    ],
    ("_submissions._tcp.hostile.test", "SRV"): [srv("_submissions._tcp.hostile.test", "smtp.hostile.test.", 465)],
    ("_imaps._tcp.outside.test", "SRV"): [srv("_imaps._tcp.outside.test", "imap.hosting.example.", 993)],
    ("_submissions._tcp.outside.test", "SRV"): [srv("_submissions._tcp.outside.test", "smtp.hosting.example.", 465)],
    ("mx.test", "MX"): [RR("mx.test", QTYPE.MX, ttl=60, rdata=MX("alt1.aspmx.l.google.com.", 10)),
                        RR("mx.test", QTYPE.MX, ttl=60, rdata=MX("mx.elsewhere.example.", 20))],
}

# Files by (host, path). A host listed nowhere answers 404.
FILES = {
    ("autoconfig.file.test", "/mail/config-v1.1.xml"): config("imap.file.test", "smtp.file.test", "STARTTLS", 587),
    ("wellknown.test", "/.well-known/autoconfig/mail/config-v1.1.xml"): config("%EMAILDOMAIN%", "smtp.%EMAILDOMAIN%"),
    ("autoconfig.plain.test", "/mail/config-v1.1.xml"): config("imap.plain.test", "smtp.plain.test", "plain", 25,
                                                               "plain"),
    ("autoconfig.untrusted.test", "/mail/config-v1.1.xml"): config("imap.untrusted.test", "smtp.untrusted.test"),
}
HUGE_BYTES = 8 * 1024 * 1024


def answer(data):
    try:
        request = DNSRecord.parse(data)
    except Exception:
        return None
    name = str(request.q.qname).rstrip(".").lower()
    if name == "silentdns.test" or name.endswith(".silentdns.test"):
        return None
    reply = request.reply()
    records = ZONE.get((name, QTYPE[request.q.qtype]))
    if records is None:
        reply.header.rcode = RCODE.NXDOMAIN
    else:
        for record in records:
            reply.add_answer(record)
    return reply.pack()


def bind_udp_53():
    for _ in range(200):
        address = f"127.{random.randint(60, 250)}.{random.randint(1, 250)}.{random.randint(1, 250)}"
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            sock.bind((address, 53))
            return sock, address
        except OSError:
            sock.close()
    raise SystemExit("no free loopback address for port 53")


def serve_dns(sock):
    while True:
        data, peer = sock.recvfrom(4096)
        reply = answer(data)
        if reply is not None:
            sock.sendto(reply, peer)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    plain_port = 0

    def log_message(self, *args):
        pass

    def do_GET(self):
        host = (self.headers.get("Host") or "").split(":")[0].lower()
        path = self.path.split("?")[0]
        try:
            if host == "autoconfig.silentweb.test":
                time.sleep(60)
                return
            if host == "autoconfig.redirect.test":
                self.send_response(301)
                self.send_header("Location", f"http://127.0.0.1:{Handler.plain_port}/mail/config-v1.1.xml")
                self.end_headers()
                return
            if host == "autoconfig.huge.test":
                self.send_huge(with_length=True)
                return
            if host == "huge.test":
                self.send_huge(with_length=False)
                return
            body = FILES.get((host, path))
            if body is None:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def send_huge(self, with_length):
        # A whole, valid configuration padded far beyond anything worth
        # reading: only the size cap keeps it out.
        head = config("imap.huge.test", "smtp.huge.test").replace(b"</clientConfig>\n", b"")
        tail = b"</clientConfig>\n"
        padding = b"<!-- " + b"x" * (HUGE_BYTES - len(head) - len(tail) - 9) + b" -->"
        body = head + padding + tail
        self.send_response(200)
        self.send_header("Content-Type", "application/xml")
        if with_length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class PlainHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        body = config("imap.redirect.test", "smtp.redirect.test")
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def make_certificate(ca_dir, out_dir):
    names = []
    for domain in DOMAINS:
        names += [domain, "autoconfig." + domain]
    ext = os.path.join(out_dir, "ext.cnf")
    with open(ext, "w") as f:
        f.write("subjectAltName=" + ",".join("DNS:" + n for n in names) + "\n")
        f.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    key, csr, pem = (os.path.join(out_dir, n) for n in ("server.key", "server.csr", "server.pem"))
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=autoconfig.test",
                    "-keyout", key, "-out", csr], **quiet)
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", os.path.join(ca_dir, "ca.pem"),
                    "-CAkey", os.path.join(ca_dir, "ca.key"), "-CAserial", os.path.join(out_dir, "ca.srl"),
                    "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", pem], **quiet)
    return pem, key


def main():
    ca_dir = sys.argv[1]
    work = tempfile.mkdtemp(prefix="tavri-discovery-")
    pem, key = make_certificate(ca_dir, work)

    dns_sock, dns_address = bind_udp_53()
    silent_sock, silent_address = bind_udp_53()
    threading.Thread(target=serve_dns, args=(dns_sock,), daemon=True).start()

    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PlainHandler)
    plain.daemon_threads = True
    Handler.plain_port = plain.server_address[1]
    threading.Thread(target=plain.serve_forever, daemon=True).start()

    secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    secure.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    threading.Thread(target=secure.serve_forever, daemon=True).start()

    print(json.dumps({"dns": dns_address, "silentDns": silent_address, "https": secure.server_address[1],
                      "http": plain.server_address[1], "domains": DOMAINS}), flush=True)
    sys.stdin.read()
    silent_sock.close()
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    os.rmdir(work)


if __name__ == "__main__":
    main()
