#!/usr/bin/python3
"""A real SMTP server for the notices' tests, on 127.0.0.1 only.

Makes a certificate for 127.0.0.1 with openssl (and a second, unrelated one
a test can trust instead, to see a certificate refused), then serves:
  - a STARTTLS port that requires TLS before AUTH and before mail,
  - an implicit-TLS port (smtps),
  - a port that accepts connections and never says a word.
A message to an address beginning "mute" is taken and kept like any other,
and then never answered (the server goes quiet for MUTE_SECONDS).
Every accepted message is decoded with Python's own e-mail parser and kept
in DIR as N.json (sender, recipients, subject, text, attachments). Prints
"ready STARTTLS SMTPS SILENT" when listening; runs until stdin closes.
"""
import argparse
import asyncio
import base64
import json
import os
import socket
import ssl
import subprocess
import sys
from email import policy
from email.parser import BytesParser

import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

MUTE_SECONDS = 4


def make_certificate(directory, name):
    cert = os.path.join(directory, name + ".pem")
    key = os.path.join(directory, name + ".key")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
         "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Recorder:
    def __init__(self, directory):
        self.directory = directory
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        message = BytesParser(policy=policy.default).parsebytes(envelope.content)
        body = message.get_body(preferencelist=("plain",))
        attachments = []
        for part in message.iter_attachments():
            attachments.append({
                "filename": part.get_filename(),
                "type": part.get_content_type(),
                "data": base64.b64encode(part.get_content()).decode(),
            })
        self.count += 1
        record = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "subject": str(message["subject"]),
            "text": body.get_content() if body is not None else "",
            "attachments": attachments,
        }
        path = os.path.join(self.directory, "%d.json" % self.count)
        with open(path + ".part", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.rename(path + ".part", path)
        if any(to.startswith("mute") for to in envelope.rcpt_tos):
            await asyncio.sleep(MUTE_SECONDS)
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    args = parser.parse_args()

    cert, key = make_certificate(args.dir, "server")
    make_certificate(args.dir, "other")
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False)

    recorder = Recorder(args.dir)
    starttls = Controller(recorder, hostname="127.0.0.1", port=free_port(),
                          tls_context=context, require_starttls=True,
                          authenticator=authenticate, auth_required=True, auth_require_tls=True)
    starttls.start()
    # The implicit-TLS port is encrypted from its first byte.
    warnings.simplefilter("ignore", UserWarning)
    smtps = Controller(recorder, hostname="127.0.0.1", port=free_port(), ssl_context=context,
                       authenticator=authenticate, auth_required=True, auth_require_tls=False)
    smtps.start()
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(8)

    print("ready %d %d %d" % (starttls.port, smtps.port, silent.getsockname()[1]), flush=True)
    sys.stdin.read()
    starttls.stop()
    smtps.stop()
    silent.close()


if __name__ == "__main__":
    main()
