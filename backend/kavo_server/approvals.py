"""The approval centre: the agent side raises a request and blocks until the user answers,
the request times out or it is dropped.

One request is shown at a time (the oldest open one); the app reads it from
"app/confirm/pending" and answers over "app/confirm/respond" or, for a shell request,
through the reply file ".shell_confirm_response.json" beside ".shell_confirm_expected.json",
which names the request we currently wait for.
"""

from __future__ import annotations

import codecs
import json
import os
import select
import signal
import subprocess
import threading
import time
from pathlib import Path

from . import command_secrets, logs
from .tool_events import ToolCard
from .lazy_module import secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, Dict, List, Optional, Tuple

log = logs.get("kavo.approvals")

REPLY_FILE = ".shell_confirm_response.json"
EXPECTED_FILE = ".shell_confirm_expected.json"

SHELL_ALLOW = ("allow_once", "allow_1", "allow_5", "allow_10", "allow_20")
SHELL_WORDS = frozenset(SHELL_ALLOW + ("deny",))
# The reply file may also carry "cancel", which refuses like "deny".
REPLY_FILE_WORDS = SHELL_WORDS | {"cancel"}
DECISION_WORDS = {
    "grant_folder": frozenset({"grant", "deny"}),
    "browser_cookie_source": frozenset({"safari", "chrome", "firefox", "brave", "cancel"}),
}
WINDOW_MINUTES = {"allow_1": 1, "allow_5": 5, "allow_10": 10, "allow_20": 20}

MIN_TIMEOUT = 30.0
MAX_TIMEOUT = 3600.0
SHELL_TIMEOUT = 120.0
SHELL_RUN_SECONDS = 30
OUTPUT_CAP = 4000
REPLY_FILE_CAP = 4096


class ApprovalRequest:
    def __init__(self, kind_of: str, kind: Optional[str], fields: dict, timeout: float,
                 thread_id: Optional[str] = None, allow_cache: bool = False):
        self.id = secrets.token_hex(8)
        self.type = kind_of
        self.kind = kind
        self.fields = fields
        self.timeout = timeout
        self.deadline = time.monotonic() + timeout
        self.thread_id = thread_id
        self.allow_cache = allow_cache
        self.state = "pending"  # pending, answered, timed_out, dropped
        self.choice: Optional[str] = None
        # Refused because Kavo quit while it asked: its window went away unanswered.
        self.refused_by_quit = False
        # The command as it stood when the user answered: only that text may run.
        self.answered_command: Optional[str] = None
        self.done = threading.Event()

    def refusal(self) -> str:
        """The word that refuses this request: "deny", or "cancel" where the request takes no "deny"."""
        return "deny" if self.accepts("deny") else "cancel"

    def accepts(self, choice: str) -> bool:
        if self.type == "shell":
            return choice in SHELL_WORDS
        words = DECISION_WORDS.get(self.kind or "")
        if words is None:
            return choice in ("deny", "allow", "approve", "cancel")
        return choice in words


class ShellAllowance:
    """One command the user let run again without asking, in one conversation, until `deadline`
    (on the centre's clock). It covers that very text only: any other command still asks."""

    def __init__(self, thread_id: str, command: str, deadline: float):
        self.id = secrets.token_hex(8)
        self.thread_id = thread_id
        self.command = command
        self.deadline = deadline


class ApprovalCenter:
    def __init__(self, kavo_dir: Path, home: Path):
        self.kavo_dir = Path(kavo_dir)
        self.home = Path(home)
        self._lock = threading.Condition()
        self._queue: List[ApprovalRequest] = []
        self._by_id: Dict[str, ApprovalRequest] = {}
        self._allowances: Dict[str, ShellAllowance] = {}
        # The clock allowances end by (monotonic seconds).
        self.clock: Callable[[], float] = time.monotonic
        self._expected_id: Optional[str] = None
        # Whether the user allows shell commands at all; the app's preference answers it (install).
        self.shell_allowed: Callable[[], bool] = lambda: False
        # The secrets Kavo keeps that a question may show by name, as (name, value)
        # (known_secrets, command_secrets.maskable); the route sets it.
        self.known_secrets: Callable[[], List[Tuple[str, str]]] = lambda: []
        self._closed = False
        # listener(request, phase) with phase "raised" or "resolved", called outside the lock.
        self.listeners: List[Callable[[ApprovalRequest, str], None]] = []

    # -- paths ---------------------------------------------------------------

    @property
    def reply_path(self) -> Path:
        return self.kavo_dir / REPLY_FILE

    @property
    def expected_path(self) -> Path:
        return self.kavo_dir / EXPECTED_FILE

    # -- raising and waiting ---------------------------------------------------

    def raise_request(self, kind_of: str, kind: Optional[str] = None, fields: Optional[dict] = None,
                      timeout: float = 300.0, thread_id: Optional[str] = None,
                      allow_cache: bool = False) -> ApprovalRequest:
        timeout = min(max(float(timeout), MIN_TIMEOUT), MAX_TIMEOUT)
        request = ApprovalRequest(kind_of, kind, dict(fields or {}), timeout, thread_id, allow_cache)
        with self._lock:
            if self._closed:
                request.state = "dropped"
                request.done.set()
                return request
            self._queue.append(request)
            self._by_id[request.id] = request
            self._refresh_head()
            self._lock.notify_all()
        return request

    def wait(self, request: ApprovalRequest, stop: Optional[threading.Event] = None) -> Optional[str]:
        """The choice word, or None when the request timed out or was dropped (a set `stop`
        drops it)."""
        while not request.done.is_set():
            if stop is not None and stop.is_set():
                self.drop(request.id)
                break
            with self._lock:
                self._tick()
                if request.done.is_set():
                    break
                self._lock.wait(0.1)
        return request.choice if request.state == "answered" else None

    def ask(self, kind_of: str, stop: Optional[threading.Event] = None, **kwargs) -> Optional[str]:
        request = self.ask_request(kind_of, stop, **kwargs)
        return request.choice if request.state == "answered" else None

    def ask_request(self, kind_of: str, stop: Optional[threading.Event] = None, **kwargs) -> ApprovalRequest:
        """Raises a request and waits for its end; the request tells what was answered to what."""
        request = self.raise_request(kind_of, **kwargs)
        self._notify(request, "raised")
        self.wait(request, stop)
        self._notify(request, "resolved")
        return request

    def _notify(self, request: ApprovalRequest, phase: str) -> None:
        for listener in list(self.listeners):
            try:
                listener(request, phase)
            except Exception:
                log.exception("approval listener failed")

    # -- the app's side --------------------------------------------------------

    def pending(self) -> dict:
        with self._lock:
            self._tick()
            if not self._queue:
                return {}
            head = self._queue[0]
            reply = dict(head.fields)
            reply.update({"request_id": head.id, "type": head.type})
            if head.thread_id and "thread_id" not in reply:
                # Who asks: the app names the conversation (or the board task, by its own fields).
                reply["thread_id"] = head.thread_id
            if head.kind:
                reply["kind"] = head.kind
            if head.type == "shell":
                reply["allow_cache"] = head.allow_cache
                reply["timeout_seconds"] = max(1, int(head.deadline - time.monotonic()))
                reply["response_path"] = str(self.reply_path)
            return reply

    def respond(self, request_id: str, choice: str) -> str:
        """ "resolved", "already_resolved", or raises ValueError for a word the request does not take."""
        with self._lock:
            self._tick()
            request = self._by_id.get(request_id)
            if request is None or request.state != "pending":
                return "already_resolved"
            if not request.accepts(choice):
                raise ValueError("choice not accepted")
            self._resolve(request, "answered", choice)
            return "resolved"

    def drop(self, request_id: str) -> bool:
        with self._lock:
            request = self._by_id.get(request_id)
            if request is None or request.state != "pending":
                return False
            self._resolve(request, "dropped", None)
            return True

    def state_of(self, request_id: str) -> Optional[dict]:
        with self._lock:
            self._tick()
            request = self._by_id.get(request_id)
            if request is None:
                return None
            return {"state": request.state, "choice": request.choice}

    # -- allowances --------------------------------------------------------------

    def open_allowance(self, thread_id: Optional[str], command: str, choice: str) -> Optional[ShellAllowance]:
        """Lets `command` run again unasked in `thread_id` for the window `choice` names; None
        (and nothing opened) for another word, no conversation, or while shell commands are off."""
        minutes = WINDOW_MINUTES.get(choice)
        if minutes is None or not thread_id or not command:
            return None
        with self._lock:
            # Read under the lock the switch's listener takes, so a switch-off never misses it.
            if not self.shell_allowed():
                return None
            for old in [a for a in self._allowances.values() if a.thread_id == thread_id and a.command == command]:
                del self._allowances[old.id]
            allowance = ShellAllowance(thread_id, command, self.clock() + 60.0 * minutes)
            self._allowances[allowance.id] = allowance
            return allowance

    def allowance_covers(self, thread_id: Optional[str], command: str) -> bool:
        """Whether a live allowance of this conversation holds exactly this text."""
        if not thread_id:
            return False
        with self._lock:
            if not self.shell_allowed():
                self._allowances.clear()
                return False
            self._drop_ended_allowances()
            return any(a.thread_id == thread_id and a.command == command for a in self._allowances.values())

    def live_allowances(self) -> List[Tuple[ShellAllowance, float]]:
        """The live allowances, soonest end first, each with its seconds left."""
        with self._lock:
            self._drop_ended_allowances()
            now = self.clock()
            return [(a, a.deadline - now) for a in sorted(self._allowances.values(), key=lambda a: a.deadline)]

    def revoke_allowance(self, allowance_id: str) -> bool:
        with self._lock:
            return self._allowances.pop(allowance_id, None) is not None

    def shell_switch_changed(self) -> None:
        """Shell commands turned off end every allowance: turned on again, each command asks."""
        with self._lock:
            if not self.shell_allowed():
                self._allowances.clear()

    def refuse_open(self) -> None:
        """Kavo quits: each open question's window goes away unanswered, which refuses it (the
        refusing word of its kind), so nothing it asked about runs and each reads as declined."""
        with self._lock:
            for request in list(self._queue):
                request.refused_by_quit = True
                self._resolve(request, "answered", request.refusal())

    def close(self) -> None:
        with self._lock:
            self._closed = True
        self.refuse_open()

    # -- internals (lock held) -------------------------------------------------

    def _tick(self) -> None:
        self._consume_reply_file()
        now = time.monotonic()
        for request in list(self._queue):
            if now >= request.deadline:
                self._resolve(request, "timed_out", None)

    def _drop_ended_allowances(self) -> None:
        now = self.clock()
        for allowance in [a for a in self._allowances.values() if now >= a.deadline]:
            del self._allowances[allowance.id]

    def _resolve(self, request: ApprovalRequest, state: str, choice: Optional[str]) -> None:
        request.state = state
        request.choice = choice
        if state == "answered":
            request.answered_command = request.fields.get("command")
        if request in self._queue:
            self._queue.remove(request)
        request.done.set()
        self._refresh_head()
        self._lock.notify_all()

    def _refresh_head(self) -> None:
        head = self._queue[0] if self._queue else None
        wanted = head.id if head is not None and head.type == "shell" else None
        if wanted == self._expected_id:
            return
        self._expected_id = wanted
        try:
            if wanted is None:
                self.expected_path.unlink(missing_ok=True)
            else:
                self._write_private(self.expected_path, {"request_id": wanted})
        except OSError:
            log.warning("could not update the expectation file")

    def _write_private(self, path: Path, obj: dict) -> None:
        self.kavo_dir.mkdir(mode=0o700, parents=True, exist_ok=True)
        tmp = path.with_name(path.name + "." + secrets.token_hex(4) + ".tmp")
        fd = os.open(str(tmp), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        try:
            with os.fdopen(fd, "w") as f:
                json.dump(obj, f)
            os.replace(tmp, path)
        except BaseException:
            tmp.unlink(missing_ok=True)
            raise

    def _consume_reply_file(self) -> None:
        path = self.reply_path
        try:
            st = os.lstat(path)
        except OSError:
            return
        try:
            # Only a regular file of our own user is read; anything else is thrown away.
            if not (os.path.isfile(path) and not os.path.islink(path) and st.st_uid == os.getuid()
                    and st.st_size <= REPLY_FILE_CAP):
                raise ValueError("unusable reply file")
            with open(path, "rb") as f:
                data = json.loads(f.read().decode("utf-8"))
            if not isinstance(data, dict):
                raise ValueError("not an object")
            rid = data.get("request_id")
            rid = str(rid).strip() if isinstance(rid, (str, int)) and not isinstance(rid, bool) else ""
            choice = data.get("choice")
        except (OSError, ValueError):
            rid, choice = "", None
        try:
            path.unlink()
        except OSError:
            pass
        request = self._by_id.get(rid)
        if request is None or request.state != "pending" or request.type != "shell" or rid != self._expected_id:
            return
        if choice == "cancel":
            choice = "deny"
        if choice not in SHELL_WORDS:
            choice = "deny"
        self._resolve(request, "answered", choice)


_center: Optional[ApprovalCenter] = None
_center_lock = threading.Lock()


def install(app) -> ApprovalCenter:
    """The app's one centre (made on first use)."""
    global _center
    with _center_lock:
        center = app.state.get("approvals")
        if center is None:
            center = ApprovalCenter(app.config.kavo_dir, app.config.home)
            app.state["approvals"] = center
            app.prefs.listeners.append(center.shell_switch_changed)
        center.shell_allowed = lambda: app.prefs.load().get("allow_shell_execute") is True
        _center = center
        return center


def current() -> Optional[ApprovalCenter]:
    return _center


def _cap(text: str) -> str:
    if len(text) <= OUTPUT_CAP:
        return text
    return text[:OUTPUT_CAP] + "\n…"


# Where approved commands' output goes as it arrives (the terminal stream); nothing by default.
_terminal_sink: Optional[Callable[[str], None]] = None
READ_CHUNK = 64 * 1024


def set_terminal_sink(sink: Optional[Callable[[str], None]]) -> None:
    global _terminal_sink
    _terminal_sink = sink


def _to_terminal(text: str) -> None:
    sink = _terminal_sink
    if sink is not None and text:
        try:
            sink(text)
        except Exception:
            log.exception("terminal output could not be published")


class CommandStopped(Exception):
    """The user stopped the reply while its command ran."""


SYSTEM_SHELL = "/bin/sh"
SYNTAX_CHECK_SECONDS = 10


def _shell_argv(command: str, check_only: bool = False) -> List[str]:
    # The line goes to the shell as one argument, untouched: what was shown is what the shell reads.
    return [SYSTEM_SHELL, "-n", "-c", command] if check_only else [SYSTEM_SHELL, "-c", command]


def _shell_can_read(command: str, cwd: str) -> bool:
    """Whether the system shell parses `command` (nothing is run)."""
    try:
        done = subprocess.run(_shell_argv(command, check_only=True), cwd=cwd, env=_child_environment(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=SYNTAX_CHECK_SECONDS, check=False)
    except (OSError, ValueError, subprocess.SubprocessError):
        return False
    return done.returncode == 0


def _kill_group(proc: subprocess.Popen) -> None:
    # The shell's own children go too: a stopped or timed-out line leaves nothing running.
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except OSError:
        proc.kill()


def _run_streaming(argv: List[str], cwd: str, stop: Optional[threading.Event] = None) -> Tuple[int, bytes]:
    """Runs argv in a process group of its own, handing its output to the terminal as it arrives.
    Returns the exit status and the first OUTPUT_CAP+ bytes of the output; raises TimeoutExpired
    after SHELL_RUN_SECONDS and CommandStopped once `stop` is set (the whole group is killed)."""
    proc = subprocess.Popen(argv, cwd=cwd, env=_child_environment(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, shell=False, start_new_session=True)
    deadline = time.monotonic() + SHELL_RUN_SECONDS
    kept = bytearray()
    # One incremental decoder, so a UTF-8 sequence split between reads stays whole.
    decoder = codecs.getincrementaldecoder("utf-8")("replace")
    fd = proc.stdout.fileno()
    try:
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise subprocess.TimeoutExpired(argv, SHELL_RUN_SECONDS)
            if stop is not None and stop.is_set():
                raise CommandStopped()
            ready, _, _ = select.select([fd], [], [], min(remaining, 0.2))
            if not ready:
                continue
            chunk = os.read(fd, READ_CHUNK)
            if not chunk:
                break
            if len(kept) <= OUTPUT_CAP * 4:
                kept.extend(chunk)
            _to_terminal(decoder.decode(chunk))
        _to_terminal(decoder.decode(b"", final=True))
        # The output may end before the child does (it closed its output, or a grandchild kept it).
        while True:
            try:
                return proc.wait(timeout=0.2), bytes(kept)
            except subprocess.TimeoutExpired:
                if time.monotonic() >= deadline:
                    raise
                if stop is not None and stop.is_set():
                    raise CommandStopped()
    except BaseException:
        _kill_group(proc)
        proc.wait()
        raise
    finally:
        proc.stdout.close()


def _child_environment() -> Dict[str, str]:
    # The child never sees our credential or the launch settings.
    return {k: v for k, v in os.environ.items() if not k.startswith("KAVO_")}


DECLINED_TEXT = "You declined to run the command."
QUIT_TEXT = "Kavo quit while it asked; the command was not run."
STOPPED_ASKING_TEXT = "The reply was stopped while it asked; the command was not run."
# The card's title holds in every state (asking, running, done, declined); its mark shows which.
SHELL_VERB = "Shell command"
STOPPED_TEXT = "The command was stopped."


CHANGED_TEXT = "The command changed after it was approved; it was not run."
NUL_COMMAND_TEXT = "The command holds a NUL character, which no command can take; it was not run."
SHELL_OFF_TEXT = ("Shell commands are turned off; the command was not run. "
                  "Turn on \"Allow shell command execution\" in Settings → Advanced to let the agent run them.")


def _kept_secrets(center: ApprovalCenter) -> List[Tuple[str, str]]:
    try:
        return center.known_secrets()
    except Exception:
        log.exception("the kept secrets could not be read")
        return []


def without_kept_secrets(center: ApprovalCenter, command: str) -> str:
    """`command` as what is shown or stored beside the question keeps it: whole, each secret Kavo
    keeps only mentioned."""
    return command_secrets.without_secrets(command, _kept_secrets(center))


def shell_question_fields(center: ApprovalCenter, command: str) -> Dict[str, Any]:
    """The question's fields for a command: the command whole, and where a secret Kavo keeps
    stands in it verbatim, so that the app can show that stretch as the secret's name."""
    fields: Dict[str, Any] = {"command": command}
    spans = command_secrets.secret_spans(command, _kept_secrets(center))
    if spans:
        fields["command_secrets"] = spans
    return fields


def run_shell_tool(thread_id: str, command: str, publish: Optional[Callable[[dict], None]],
                   stop: Optional[threading.Event] = None, asker: Optional[dict] = None) -> Tuple[bool, str]:
    """Asks the user before running `command`, then runs exactly that line through the system
    shell in the user's home folder for at most 30 s; a set `stop` withdraws the question or ends
    the command; `asker` holds the question's fields that say who asks. Returns (success, summary)."""
    center = _center
    if center is None:
        return False, "Shell commands are not available."
    if not command.strip():
        return False, "No command was given."
    if "\0" in command:
        # No program takes a NUL inside an argument: refused before anyone is asked.
        return False, NUL_COMMAND_TEXT
    if not _shell_can_read(command, str(center.home)):
        return False, "The command could not be read."
    card = None
    if publish is not None:
        # The whole line, as the approval shows it: a cut here would hide what follows it, and the
        # app shortens its one-line label itself. A secret Kavo keeps is only mentioned: the card
        # and the history it is kept in never hold its value.
        shown = without_kept_secrets(center, command)
        card = ToolCard(publish, "shell", SHELL_VERB, shown, "terminal", shown)

    def finish(ok: bool, summary: str, declined: bool = False) -> Tuple[bool, str]:
        if card is not None:
            # The panel shows the (capped) output under its first line, as the model gets it.
            card.finish(summary, ok, declined=declined)
        return ok, summary

    if not center.shell_allowed():
        # Refused before anyone is asked: an approval cannot stand in for the switch.
        return finish(False, SHELL_OFF_TEXT)
    request = None
    if not center.allowance_covers(thread_id, command):
        # No description: the model gives none, and the question must not speak for it.
        request = center.ask_request("shell", stop, kind="shell",
                                     fields=dict(asker or {}, **shell_question_fields(center, command)),
                                     timeout=SHELL_TIMEOUT,
                                     thread_id=thread_id, allow_cache=True)
        choice = request.choice if request.state == "answered" else None
        # A refusal stands whatever stops the reply after it.
        if request.refused_by_quit:
            return finish(False, QUIT_TEXT, declined=True)
        if choice is not None and choice not in SHELL_ALLOW:
            return finish(False, DECLINED_TEXT, declined=True)
        if stop is not None and stop.is_set():
            # Nothing ran: the card reads as not run, not as a failed command.
            return finish(False, STOPPED_ASKING_TEXT, declined=True)
        if choice is None:
            return finish(False, "The command was not approved in time.")
        if request.answered_command != command or request.fields.get("command") != command:
            # Only the very text the user saw and allowed may run.
            return finish(False, CHANGED_TEXT)
    if not center.shell_allowed():
        # Turned off while the question was open: the answer came too late to stand, and opens
        # no window either.
        return finish(False, SHELL_OFF_TEXT)
    if request is not None and request.allow_cache:
        # A longer window covers the text the user was shown, in this conversation only.
        center.open_allowance(thread_id, request.answered_command, request.choice)
    if card is not None:
        # Only now does the command run: the question before it is no running command.
        card.progress(tool_name="shell", progress_pct=0, phase="running")
    _to_terminal("$ " + without_kept_secrets(center, command) + "\n")
    try:
        returncode, raw = _run_streaming(_shell_argv(command), str(center.home), stop)
    except CommandStopped:
        return finish(False, STOPPED_TEXT)
    except subprocess.TimeoutExpired:
        return finish(False, "The command did not finish within %d seconds." % SHELL_RUN_SECONDS)
    except (OSError, ValueError):
        return finish(False, "The command could not be started.")
    output = _cap(raw.decode("utf-8", "replace")) if raw else ""
    ok = returncode == 0
    head = "The command finished." if ok else "The command failed with exit status %d." % returncode
    return finish(ok, head + ("\n" + output if output.strip() else ""))
