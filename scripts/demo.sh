#!/usr/bin/env bash
# A demonstration of TAVRIMAIL against private mail servers on loopback:
#   - Dovecot (IMAP over TLS) with its own configuration and base directory,
#     one user and a few dozen realistic messages (scripts/dovecot-test-server.sh);
#   - an aiosmtpd SMTP server (implicit TLS and STARTTLS) that accepts the
#     same user (scripts/smtp-test-server.py);
#   - a throw-away CA that signed both servers' certificates;
#   - the application on a temporary XDG profile with a throw-away keyring,
#     trusting that CA for this run only (--extra-ca).
# Prints the address, password and servers to type into the account form.
# Everything is removed when the application exits or on Ctrl-C.
#
# Usage: scripts/demo.sh            (TAVRIMAIL=path/to/tavrimail to choose the binary)
# Runs as the current user (no root: Dovecot then runs every process as that
# user) and needs a display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=${TAVRIMAIL:-$root/build/src/app/tavrimail}

if [ ! -x "$app" ]; then
  BUILD_DIR=$root/build "$root/scripts/build.sh" -DTAVRI_BUILD_BENCH=OFF
fi

work=$(mktemp -d /tmp/tavri-demo.XXXXXX)
chmod 755 "$work"
cleanup() {
  "$root/scripts/smtp-test-server.sh" stop "$work/smtp" >/dev/null 2>&1 || true
  "$root/scripts/dovecot-test-server.sh" stop "$work/imap" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

address=demo@tavrimail.test
password=$(/usr/bin/python3 -c 'import secrets; print(secrets.token_urlsafe(12))')

"$root/scripts/dovecot-test-server.sh" start "$work/imap" >/dev/null
imap_env() { sed -n "s/^$1=//p" "$work/imap/server.env" | head -n1; }
imap_port=$(imap_env PORT)
ca=$(imap_env CA)
users=$(imap_env USERS_DIR)
mail_root=$(imap_env MAIL_ROOT)
mail_owner=$(imap_env MAIL_OWNER)
certs=$(dirname "$ca")

# The user, written through a file of its own (see dovecot-test-server.sh).
printf '%s:{PLAIN}%s::::\n' "$address" "$password" > "$users/$address.passwd"
chmod 644 "$users/$address.passwd"
messages=$(/usr/bin/python3 "$root/scripts/demo-mailbox.py" "$mail_root/$address" "$address")
[ "$mail_owner" = "$(id -un)" ] || chown -R "$mail_owner:$mail_owner" "$mail_root/$address"

# SMTP with the same CA and user; it keeps what it receives under $work/smtp/mail.
mkdir -p "$work/smtp"
setsid /usr/bin/python3 "$root/scripts/smtp-test-server.py" --state-dir "$work/smtp" --certs "$certs" \
  --user "$address" --password "$password" --max-lifetime 86400 \
  </dev/null >"$work/smtp/server.log" 2>&1 &
echo $! > "$work/smtp/server.pid"
for _ in $(seq 100); do [ -f "$work/smtp/state.json" ] && break; sleep 0.1; done
[ -f "$work/smtp/state.json" ] || { echo "the SMTP server did not start:" >&2; cat "$work/smtp/server.log" >&2; exit 1; }
smtp_port=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["ports"]["implicit"])' "$work/smtp/state.json")
starttls_port=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["ports"]["starttls"])' "$work/smtp/state.json")

cat <<INFO
TAVRIMAIL demonstration ($messages messages in the mailbox)
  Email:            $address
  Senha:            $password
  In "Configuração manual":
    Servidor IMAP:  127.0.0.1   Porta IMAP: $imap_port
    Servidor SMTP:  127.0.0.1   Porta SMTP: $smtp_port (SSL/TLS) or $starttls_port (STARTTLS)
  Sent mail lands in: $work/smtp/mail (removed on exit)
INFO

# A temporary XDG profile and keyring (with-test-keyring.sh); the demo CA is
# trusted for this run only.
"$root/scripts/with-test-keyring.sh" "$app" --extra-ca "$ca"
