"""Describes a raw e-mail message as JSON, for tests that check what was sent.

Used by the SMTP test server for every message it receives, and on its own by
unit tests: `/usr/bin/python3 mail_structure.py < message.eml` prints the JSON.
The parsing is Python's own e-mail package, independent of the code under test.
"""

import base64
import email
import email.policy
import json
import sys


def describe_part(part):
    payload = part.get_payload(decode=True)
    return {
        "contentType": part.get_content_type(),
        "charset": part.get_content_charset(),
        "disposition": part.get_content_disposition(),
        "filename": part.get_filename(),
        "transferEncoding": part.get("Content-Transfer-Encoding"),
        "base64": base64.b64encode(payload or b"").decode("ascii"),
        "text": payload.decode(part.get_content_charset() or "ascii", "replace")
        if part.get_content_maintype() == "text" and payload is not None else None,
    }


def describe(raw: bytes) -> dict:
    message = email.message_from_bytes(raw, policy=email.policy.default)
    header_names = [name for name, _ in message.raw_items()]
    parts = [message] if not message.is_multipart() else list(message.iter_parts())
    return {
        "headerNames": header_names,
        "subject": str(message["Subject"]) if message["Subject"] is not None else None,
        "from": str(message["From"]) if message["From"] is not None else None,
        "to": [str(a.addr_spec) for a in message["To"].addresses] if message["To"] is not None else [],
        "date": str(message["Date"]) if message["Date"] is not None else None,
        "mimeVersion": message.get("MIME-Version"),
        "mailer": message.get("X-Mailer"),
        "contentType": message.get_content_type(),
        "multipart": message.is_multipart(),
        "parts": [describe_part(p) for p in parts],
        "defects": [type(d).__name__ for d in message.defects]
        + [type(d).__name__ for p in parts for d in p.defects],
        "longestLine": max((len(line) for line in raw.split(b"\r\n")), default=0),
        "bareLineFeeds": raw.replace(b"\r\n", b"").count(b"\n"),
    }


if __name__ == "__main__":
    json.dump(describe(sys.stdin.buffer.read()), sys.stdout)
