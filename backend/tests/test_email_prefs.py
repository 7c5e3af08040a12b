"""Mail settings: the section checks and the IMAP connection test against a small local IMAP server."""

import socket
import socketserver
import ssl
import threading
import unittest
from pathlib import Path
from unittest import mock

from .helpers import BackendProcess

FIXTURES = Path(__file__).resolve().parent / "fixtures"
CERT = FIXTURES / "imap_test_cert.pem"
KEY = FIXTURES / "imap_test_key.pem"


class FakeImapServer:
    """Just enough IMAP4rev1 for a login: CAPABILITY, STARTTLS, LOGIN, LOGOUT.

    `mode` is "starttls" (plain greeting, STARTTLS offered), "implicit" (TLS from the first byte),
    "plain" (no STARTTLS) or "silent" (accepts and never greets).
    """

    def __init__(self, mode="starttls", user="me@example.org", password="right horse"):
        self.mode = mode
        self.user = user
        self.password = password
        self.logins = []
        self.plaintext_logins = 0
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(CERT), str(KEY))
        outer = self

        class Handler(socketserver.StreamRequestHandler):
            def setup(self):
                if outer.mode == "implicit":
                    self.request = context.wrap_socket(self.request, server_side=True)
                super().setup()

            def send(self, line):
                self.wfile.write(line.encode() + b"\r\n")
                self.wfile.flush()

            def handle(self):
                if outer.mode == "silent":
                    self.rfile.read(1)
                    return
                self.send("* OK fake IMAP ready")
                tls = outer.mode == "implicit"
                while True:
                    line = self.rfile.readline()
                    if not line:
                        return
                    parts = line.decode().rstrip("\r\n").split(" ", 2)
                    tag, command = parts[0], parts[1].upper() if len(parts) > 1 else ""
                    if command == "CAPABILITY":
                        caps = "IMAP4rev1" + (" STARTTLS" if outer.mode == "starttls" and not tls else "")
                        self.send("* CAPABILITY " + caps)
                        self.send(tag + " OK CAPABILITY completed")
                    elif command == "STARTTLS" and outer.mode == "starttls":
                        self.send(tag + " OK begin TLS")
                        self.request = context.wrap_socket(self.request, server_side=True)
                        self.rfile = self.request.makefile("rb")
                        self.wfile = self.request.makefile("wb")
                        tls = True
                    elif command == "LOGIN":
                        user, password = parts[2].split(" ", 1)
                        user, password = user.strip('"'), password.strip('"')
                        outer.logins.append(user)
                        if not tls:
                            outer.plaintext_logins += 1
                        if (user, password) == (outer.user, outer.password):
                            self.send(tag + " OK LOGIN completed")
                        else:
                            self.send(tag + " NO [AUTHENTICATIONFAILED] Invalid credentials")
                    elif command == "LOGOUT":
                        self.send("* BYE logging out")
                        self.send(tag + " OK LOGOUT completed")
                        return
                    else:
                        self.send(tag + " BAD unknown command")

        socketserver.ThreadingTCPServer.allow_reuse_address = True
        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        # A client that refuses the certificate ends its handshake; that is the case under test.
        self.server.handle_error = lambda request, address: None
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def closed_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class EmailConnectionTestRoute(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The test certificate stands in for the system's trusted ones.
        cls.backend = BackendProcess(env={"SSL_CERT_FILE": str(CERT)}).start()

    @classmethod
    def tearDownClass(cls):
        cls.backend.cleanup()

    def server(self, **kwargs):
        server = FakeImapServer(**kwargs)
        self.addCleanup(server.close)
        return server

    def try_login(self, **body):
        status, reply = self.backend.request("POST", "/preferences/email/test", body=body)[:2]
        return status, reply

    def test_login_over_starttls_succeeds(self):
        server = self.server()
        status, reply = self.try_login(account_id="A", imap_host="localhost", imap_port=server.port,
                                  imap_user="me@example.org", password="right horse")
        self.assertEqual((status, reply), (200, {"ok": True}))
        self.assertEqual(server.logins, ["me@example.org"])
        self.assertEqual(server.plaintext_logins, 0)

    def test_failures_have_clear_texts(self):
        server = self.server()
        plain = self.server(mode="plain")
        cases = [
            (dict(imap_host="localhost", imap_port=server.port, imap_user="me@example.org", password="wrong"),
             "Login failed: [AUTHENTICATIONFAILED] Invalid credentials"),
            (dict(imap_host="127.0.0.1", imap_port=closed_port(), imap_user="u", password="p"),
             "the connection was refused"),
            (dict(imap_host="localhost", imap_port=plain.port, imap_user="me@example.org", password="right horse"),
             "does not offer STARTTLS"),
            (dict(imap_host="localhost", imap_port=0, imap_user="u", password="p"), "Port must be between 1 and 65535."),
            (dict(imap_host="localhost", imap_port=server.port, imap_user="u"), "Enter the password to test this account."),
        ]
        for body, expected in cases:
            with self.subTest(expected=expected):
                status, reply = self.try_login(account_id="A", **body)
                self.assertEqual(status, 200)
                self.assertFalse(reply["ok"])
                self.assertIn(expected, reply["error"])
        # Nothing went out in clear to the server without STARTTLS.
        self.assertEqual(plain.logins, [])
        self.assertEqual(self.try_login(imap_host=" ", imap_user="u")[0], 400)

    def test_saved_password_is_used_when_the_sheet_sends_none(self):
        server = self.server()
        saved = {"_config_email": {"schema_version": 2, "accounts": [
            {"id": "acct-1", "imap_host": "localhost", "imap_port": server.port, "imap_user": "me@example.org",
             "enabled": True, "password": "right horse"}]}}
        self.assertEqual(self.backend.request("POST", "/preferences", body=saved)[0], 200)
        status, reply = self.try_login(account_id="acct-1", imap_host="localhost", imap_port=server.port,
                                  imap_user="me@example.org")
        self.assertEqual(reply, {"ok": True})
        # Another account's password is never borrowed.
        status, reply = self.try_login(account_id="other", imap_host="localhost", imap_port=server.port,
                                  imap_user="me@example.org")
        self.assertFalse(reply["ok"])
        # The password never comes back.
        prefs = self.backend.request("GET", "/preferences")[1]
        self.assertEqual(prefs["_config_email"]["accounts"][0].get("password_set"), True)
        self.assertNotIn("password", prefs["_config_email"]["accounts"][0])

    def test_untrusted_certificate_is_refused(self):
        server = self.server()
        other = BackendProcess().start()  # the system's certificates only
        try:
            status, reply = other.request("POST", "/preferences/email/test",
                                          body={"imap_host": "localhost", "imap_port": server.port,
                                                "imap_user": "me@example.org", "password": "right horse"})[:2]
        finally:
            other.cleanup()
        self.assertFalse(reply["ok"])
        self.assertIn("could not be verified", reply["error"])
        self.assertEqual(server.logins, [])


class EmailLoginDirect(unittest.TestCase):
    def test_implicit_tls_and_silent_server(self):
        from kavo_server.routes import email_prefs
        implicit = FakeImapServer(mode="implicit")
        silent = FakeImapServer(mode="silent")
        self.addCleanup(implicit.close)
        self.addCleanup(silent.close)
        original = email_prefs.IMPLICIT_TLS_PORT
        email_prefs.IMPLICIT_TLS_PORT = implicit.port
        self.addCleanup(setattr, email_prefs, "IMPLICIT_TLS_PORT", original)
        context = ssl.create_default_context(cafile=str(CERT))
        # The login builds its context with ssl.create_default_context(): trust the test's certificate.
        patcher = mock.patch.object(ssl, "create_default_context", lambda: context)
        patcher.start()
        self.addCleanup(patcher.stop)
        email_prefs._login("localhost", implicit.port, "me@example.org", "right horse")
        with self.assertRaisesRegex(email_prefs.LoginFailure, "did not answer in time"):
            email_prefs._login("localhost", silent.port, "u", "p", timeout=0.5)


class EmailSectionChecks(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def post(self, body):
        return self.backend.request("POST", "/preferences", body=body)[0]

    def test_malformed_sections_are_refused(self):
        for section in ({"accounts": {}}, {"accounts": [{"imap_host": "h"}]}, {"accounts": [{"id": "a", "imap_port": 0}]},
                        {"accounts": [{"id": "a"}, {"id": "a"}]}, {"accounts": [{"id": "a", "enabled": "yes"}]}):
            with self.subTest(section=section):
                self.assertEqual(self.post({"_config_email": section}), 400)
        self.assertEqual(self.post({"_config_email_watch": {"rules": "x"}}), 400)
        self.assertNotIn("_config_email", self.backend.request("GET", "/preferences")[1])

    def test_watch_switch_keeps_the_rules(self):
        rules = [{"id": "r1", "sender_contains": "landlord", "subject_contains": "", "label": ""}]
        self.assertEqual(self.post({"_config_email_watch": {"enabled": False, "max_per_cycle": 5, "rules": rules}}), 200)
        self.assertEqual(self.post({"_config_email_watch": {"enabled": True, "max_per_cycle": 5}}), 200)
        self.assertEqual(self.backend.request("GET", "/preferences")[1]["_config_email_watch"],
                         {"enabled": True, "max_per_cycle": 5, "rules": rules})


if __name__ == "__main__":
    unittest.main()
