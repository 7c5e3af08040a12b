"""Mail settings of the Access pane: the shape checks of "_config_email" and "_config_email_watch",
and the IMAP connection test.

The accounts and the watch live in the preferences; the account passwords are secrets
(pref_secrets): kept in the preferences file (0600), never handed back. The connection test logs
in for real with the values the editor sheet holds, over TLS only (implicit on 993, STARTTLS on
any other port) with the certificate checked, and logs out at once.
"""

from __future__ import annotations

import socket

from .. import logs
from ..server import HttpError

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, Optional

log = logs.get("kavo.email_prefs")

ACCOUNTS_SECTION = "_config_email"
WATCH_SECTION = "_config_email_watch"
IMPLICIT_TLS_PORT = 993
# The app waits 30 s for the verdict; the login must be judged well before that.
LOGIN_TIMEOUT_SECONDS = 12.0


class LoginFailure(Exception):
    """A test that did not log in; the text is shown to the user as it is."""


def _is_int(value: Any) -> bool:
    return isinstance(value, int) and not isinstance(value, bool)


def _check_accounts_section(section: Any) -> None:
    if not isinstance(section, dict):
        raise HttpError(400, "_config_email must be an object")
    accounts = section.get("accounts")
    if accounts is None:
        return
    if not isinstance(accounts, list):
        raise HttpError(400, "accounts must be a list")
    seen = set()
    for entry in accounts:
        if not isinstance(entry, dict):
            raise HttpError(400, "each account must be an object")
        account_id = entry.get("id")
        if not isinstance(account_id, str) or not account_id.strip():
            raise HttpError(400, "each account needs an id")
        if account_id in seen:
            raise HttpError(400, "account ids must be unique")
        seen.add(account_id)
        port = entry.get("imap_port")
        if port is not None and (not _is_int(port) or not 1 <= port <= 65535):
            raise HttpError(400, "imap_port must be between 1 and 65535")
        for key in ("label", "imap_host", "imap_user"):
            if key in entry and not isinstance(entry[key], str):
                raise HttpError(400, key + " must be text")
        if "enabled" in entry and not isinstance(entry["enabled"], bool):
            raise HttpError(400, "enabled must be true or false")


def _check_watch_section(section: Any) -> None:
    if not isinstance(section, dict):
        raise HttpError(400, "_config_email_watch must be an object")
    if "enabled" in section and not isinstance(section["enabled"], (bool, int)):
        raise HttpError(400, "enabled must be true or false")
    if "max_per_cycle" in section and not isinstance(section["max_per_cycle"], (int, float)):
        raise HttpError(400, "max_per_cycle must be a number")
    if "rules" in section and not isinstance(section["rules"], list):
        raise HttpError(400, "rules must be a list")


def _stored_password(app, account_id: str) -> Optional[str]:
    accounts = app.prefs.section("email").get("accounts")
    if not isinstance(accounts, list):
        return None
    for entry in accounts:
        if isinstance(entry, dict) and entry.get("id") == account_id:
            password = entry.get("password")
            return password if isinstance(password, str) and password else None
    return None


def _login(host: str, port: int, user: str, password: str, timeout: float = LOGIN_TIMEOUT_SECONDS) -> None:
    """Logs in and out, or raises LoginFailure with a text for the user."""
    import imaplib  # only when a login is tried: not at start
    import ssl

    where = "%s:%d" % (host, port)
    context = ssl.create_default_context()
    client = None
    try:
        if port == IMPLICIT_TLS_PORT:
            client = imaplib.IMAP4_SSL(host, port, ssl_context=context, timeout=timeout)
        else:
            client = imaplib.IMAP4(host, port, timeout=timeout)
            if "STARTTLS" not in client.capabilities:
                raise LoginFailure("The server at %s does not offer STARTTLS. Kavo sends passwords only over an "
                                   "encrypted connection; use port 993 or a server with STARTTLS." % where)
            client.starttls(ssl_context=context)
        client.login(user, password)
    except LoginFailure:
        raise
    except imaplib.IMAP4.error as error:
        text = str(error).strip() or "the server refused the login"
        if text.startswith("b'") or text.startswith('b"'):
            text = text[2:-1]
        raise LoginFailure("Login failed: %s" % text) from None
    except ssl.SSLCertVerificationError as error:
        raise LoginFailure("The certificate of %s could not be verified (%s)." % (where, error.verify_message)) from None
    except ssl.SSLError as error:
        raise LoginFailure("Could not set up an encrypted connection to %s (%s)." % (where, error.reason or error)) from None
    except socket.gaierror:
        raise LoginFailure("Could not find the IMAP server \u201c%s\u201d." % host) from None
    except (socket.timeout, TimeoutError):
        raise LoginFailure("The IMAP server at %s did not answer in time." % where) from None
    except ConnectionRefusedError:
        raise LoginFailure("Could not connect to %s: the connection was refused." % where) from None
    except OSError as error:
        raise LoginFailure("Could not connect to %s: %s." % (where, error.strerror or error)) from None
    finally:
        if client is not None:
            try:
                client.logout()
            except Exception:
                pass


def register(app):
    def before_save(changes: Dict[str, Any]) -> None:
        if ACCOUNTS_SECTION in changes:
            _check_accounts_section(changes[ACCOUNTS_SECTION])
        if WATCH_SECTION in changes:
            _check_watch_section(changes[WATCH_SECTION])

    hooks = getattr(app, "preference_save_hooks", None)
    if hooks is None:
        hooks = []
        app.preference_save_hooks = hooks
    hooks.append(before_save)

    @app.post("preferences/email/test")
    def test_connection(req):
        body = req.json_object()
        host = body.get("imap_host")
        user = body.get("imap_user")
        port = body.get("imap_port", IMPLICIT_TLS_PORT)
        account_id = body.get("account_id")
        password = body.get("password")
        if not isinstance(host, str) or not host.strip() or not isinstance(user, str) or not user.strip():
            return 400, {"ok": False, "error": "IMAP server and username are required."}
        if not _is_int(port) or not 1 <= port <= 65535:
            return 200, {"ok": False, "error": "Port must be between 1 and 65535."}
        if not isinstance(password, str) or not password:
            # An account the app saved earlier: its password is on file here.
            password = _stored_password(app, account_id) if isinstance(account_id, str) else None
        if not password:
            return 200, {"ok": False, "error": "Enter the password to test this account."}
        try:
            _login(host.strip(), port, user.strip(), password)
        except LoginFailure as failure:
            # The host and the reason only; never the user name or the password.
            log.info("email connection test failed for a server on port %d", port)
            return 200, {"ok": False, "error": str(failure)}
        return 200, {"ok": True}
