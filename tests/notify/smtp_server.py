#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) for the mail tests.

Listens on 127.0.0.1 on a free port, prints "PORT <n>" once it accepts connections, offers
AUTH LOGIN, PLAIN and CRAM-MD5 for one user, STARTTLS when given a certificate (TLS from the
first byte instead with --implicit-tls), and writes every accepted message as <n>.json into
the output folder: envelope, the authentication mechanism used, whether TLS was active, and
the raw message (base64). Every authentication attempt, accepted or refused, adds one line
{"mechanism", "tls", "ok"} to auth.jsonl there. Ends on stdin EOF.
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


def uses_tls(server):
    """True when the connection is encrypted (after STARTTLS or from the start)."""
    if server.session is not None and server.session.ssl is not None:
        return True
    return server.transport is not None and \
        server.transport.get_extra_info("ssl_object") is not None


class Recorder:
    def __init__(self, outdir, user, password):
        self.outdir = outdir
        self.user = user.encode()
        self.password = password.encode()
        self.count = 0

    def attempt(self, server, mechanism, ok):
        with open(os.path.join(self.outdir, "auth.jsonl"), "a") as f:
            f.write(json.dumps({"mechanism": mechanism, "tls": uses_tls(server), "ok": ok}) + "\n")

    async def auth_CRAM__MD5(self, server, args):
        challenge = "<%d.%d@localhost>" % (os.getpid(), time.time_ns())
        answer = await server.challenge_auth(challenge)
        if not isinstance(answer, bytes) or b" " not in answer:
            return AuthResult(success=False, handled=False)
        login, digest = answer.rsplit(b" ", 1)
        expect = hmac.new(self.password, challenge.encode(), "md5").hexdigest().encode()
        ok = login == self.user and hmac.compare_digest(digest, expect)
        self.attempt(server, "CRAM-MD5", ok)
        return AuthResult(success=ok, handled=False,
                          auth_data={"mechanism": "CRAM-MD5", "login": login.decode()})

    def check(self, server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == self.user and auth_data.password == self.password
        self.attempt(server, mechanism, ok)
        # handled=False: a refusal is answered with "535" (the default, handled=True, leaves
        # the client waiting for an answer that never comes).
        return AuthResult(success=ok, handled=False,
                          auth_data={"mechanism": mechanism, "login": auth_data.login.decode()})

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth": session.auth_data if session.authenticated else None,
            "tls": uses_tls(server),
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
    ap.add_argument("--implicit-tls", action="store_true")
    args = ap.parse_args()

    recorder = Recorder(args.outdir, args.user, args.password)
    tls = None
    if args.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)

    implicit = tls is not None and args.implicit_tls
    controller = Controller(
        recorder, hostname="127.0.0.1", port=0, ssl_context=tls if implicit else None,
        server_kwargs={"tls_context": None if implicit else tls, "auth_require_tls": False,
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
