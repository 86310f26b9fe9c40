#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) for the mail tests.

Listens on 127.0.0.1 on a free port, prints "PORT <n>" once it accepts connections, offers
AUTH LOGIN, PLAIN and CRAM-MD5 for one user, STARTTLS when given a certificate, and writes
every accepted message as <n>.json into the output folder: envelope, the authentication
mechanism used, whether TLS was active, and the raw message (base64). Ends on stdin EOF.
"""
import argparse
import base64
import email
import email.policy
import hmac
import json
import os
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Recorder:
    def __init__(self, outdir, user, password):
        self.outdir = outdir
        self.user = user.encode()
        self.password = password.encode()
        self.count = 0

    async def auth_CRAM__MD5(self, server, args):
        challenge = "<%d.%d@localhost>" % (os.getpid(), time.time_ns())
        answer = await server.challenge_auth(challenge)
        if not isinstance(answer, bytes) or b" " not in answer:
            return AuthResult(success=False)
        login, digest = answer.rsplit(b" ", 1)
        expect = hmac.new(self.password, challenge.encode(), "md5").hexdigest().encode()
        ok = login == self.user and hmac.compare_digest(digest, expect)
        return AuthResult(success=ok, auth_data={"mechanism": "CRAM-MD5", "login": login.decode()})

    def check(self, server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == self.user and auth_data.password == self.password
        return AuthResult(success=ok,
                          auth_data={"mechanism": mechanism, "login": auth_data.login.decode()})

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth": session.auth_data if session.authenticated else None,
            "tls": session.ssl is not None,
            "data": base64.b64encode(envelope.original_content).decode(),
        }
        # Decoded as a mail reader shows it.
        msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        record["subject"] = str(msg["subject"])
        record["to"] = str(msg["to"])
        record["charset"] = msg.get_content_charset()
        record["body"] = msg.get_content()
        path = os.path.join(self.outdir, "%d.json" % self.count)
        with open(path + ".tmp", "w") as f:
            json.dump(record, f)
        os.replace(path + ".tmp", path)
        return "250 OK"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--outdir", required=True)
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    args = ap.parse_args()

    recorder = Recorder(args.outdir, args.user, args.password)
    tls = None
    if args.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)

    controller = Controller(
        recorder, hostname="127.0.0.1", port=0,
        server_kwargs={"tls_context": tls, "auth_require_tls": False,
                       "authenticator": recorder.check})
    # aiosmtpd 1.4 cannot report a port chosen by the system: pick a free one first.
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    controller.port = s.getsockname()[1]
    s.close()
    controller.start()
    print("PORT %d" % controller.port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
