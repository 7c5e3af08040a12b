"""Backups, restores and the agent and migration packages, at paths the user chose.

POST backup/create    {"path": folder}        writes "chats_backup.db" (SQLite online backup) there
POST backup/restore   {"path": file or folder} reads it back into the live database, after keeping
                                               the database it replaces beside it as
                                               "standin-before-restore-<date>-<time>.db",
                                               whose path it answers as "kept"
POST agent/export     {"path"}                 ZIP: manifest, preferences (no secrets), memory notes
POST agent/import     {"path", "confirm_overwrite"}
POST migration/export {"path", "include_encryption_key"}  ZIP: the agent's parts plus the chats,
                                               and the encryption key only when asked
POST migration/import {"path", "confirm_overwrite"}  the chats it carries replace the live ones the same
                                               way, after the same copy

Imports answer 409 before they would overwrite existing data unless "confirm_overwrite" is true,
and list the entries they skipped in "warnings". Failures are {"error": text}. Every file written
is 0600 from its first byte and moved into place whole.
"""

from __future__ import annotations

import json
import os
import sqlite3
import time
from pathlib import Path, PurePosixPath

from .. import logs, pref_secrets
from .preferences import owner_gated_change
from ._encryption_key import current_key, is_valid_key, replace_key
from ..private_files import write_private_with
from ..lazy_module import tempfile

TYPE_CHECKING = False
if TYPE_CHECKING:
    import zipfile  # loaded by the requests that read or write packages
    from typing import Dict, List, Optional, Tuple

BACKUP_FILE_NAME = "chats_backup.db"
MANIFEST = "manifest.json"
PREFERENCES = "preferences.json"
CHATS = "chats.db"
KEY_ENTRY = "encryption_key.txt"
MEMORY_PREFIX = "memory/"
MAX_ENTRY_BYTES = 512 * 1024 * 1024
# Preference names that never travel in a package, whatever the package says.
_SECRET_WORDS = ("api_key", "token", "secret", "password")

OVERWRITE_TEXT = "Importing this package will overwrite current data."

log = logs.get("kavo.data_packages")


class DataError(Exception):
    def __init__(self, text: str, status: int = 400):
        super().__init__(text)
        self.text = text
        self.status = status


def _path_from(body: dict) -> Path:
    raw = body.get("path")
    if not isinstance(raw, str) or not raw.strip() or "\0" in raw:
        raise DataError("A path is required.")
    path = Path(raw).expanduser()
    if not path.is_absolute():
        raise DataError("The path must be absolute.")
    return path


def _is_secret_name(name: str) -> bool:
    lowered = name.lower()
    return any(word in lowered for word in _SECRET_WORDS)


def _safe_member(name: str, prefix: str) -> Optional[str]:
    """The relative path of a package entry under prefix when it is a plain, safe one."""
    if not name.startswith(prefix) or name.endswith("/"):
        return None
    rel = PurePosixPath(name[len(prefix):])
    if rel.is_absolute() or not rel.parts or any(p in ("", ".", "..") for p in rel.parts) or "\\" in name:
        return None
    return str(rel)


def register(app):
    memory_dir = app.config.kavo_dir / "memory"

    # -- database ------------------------------------------------------------

    def backup_to(target: Path) -> None:
        def fill(tmp: Path) -> None:
            dest = sqlite3.connect(str(tmp))
            try:
                with app.db.locked() as conn:
                    conn.backup(dest)
            finally:
                dest.close()
        write_private_with(target, fill)

    def kept_copy_path() -> Path:
        # Named as a database, so that Restore from Backup lists it as one to pick.
        live = app.db.path
        stamp = time.strftime("%Y%m%d-%H%M%S")
        path = live.with_name("%s-before-restore-%s%s" % (live.stem, stamp, live.suffix))
        number = 2
        while path.exists():
            path = live.with_name("%s-before-restore-%s-%d%s" % (live.stem, stamp, number, live.suffix))
            number += 1
        return path

    def restore_from(source: Path, keep_replaced: bool = False) -> Optional[Path]:
        """Reads source into the live database. With keep_replaced, the database it replaces is
        first copied beside the live one (under the same lock, so no write falls between) and
        that copy's path returned."""
        kept: Optional[Path] = None
        try:
            src = sqlite3.connect("file:" + str(source) + "?mode=ro", uri=True)
        except sqlite3.Error:
            raise DataError("The backup could not be opened.")
        try:
            try:
                ok = src.execute("PRAGMA quick_check").fetchone()
                has_messages = src.execute(
                    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'chat_messages'").fetchone()
            except sqlite3.Error:
                raise DataError("This file is not a Kavo backup.")
            if not ok or ok[0] != "ok" or not has_messages:
                raise DataError("This file is not a Kavo backup.")
            with app.db.locked() as conn:
                if keep_replaced:
                    kept = kept_copy_path()
                    backup_to(kept)
                    log.info("kept the database the restore replaces at %s", kept)
                src.backup(conn)
        finally:
            src.close()
        publish = app.state.get("chat_publish")
        if publish is not None:
            publish("__sidebar__", {"type": "conversations_changed"})
        return kept

    def has_chat_data() -> bool:
        return app.db.query_one("SELECT 1 FROM chat_messages LIMIT 1") is not None

    def has_agent_data() -> bool:
        public = {k: v for k, v in app.prefs.load().items()}
        has_notes = memory_dir.is_dir() and any(p.is_file() for p in memory_dir.rglob("*"))
        return bool(public) or has_notes

    # -- packages --------------------------------------------------------------

    def add_agent_parts(archive: zipfile.ZipFile) -> None:
        prefs = pref_secrets.public_view(app.prefs.load())
        prefs = {k: v for k, v in prefs.items() if not _is_secret_name(k)}
        archive.writestr(PREFERENCES, json.dumps(prefs, ensure_ascii=False, indent=2))
        if memory_dir.is_dir():
            for note in sorted(memory_dir.rglob("*")):
                if note.is_file() and not note.is_symlink():
                    archive.write(str(note), MEMORY_PREFIX + note.relative_to(memory_dir).as_posix())

    def write_package(target: Path, kind: str, include_key: bool) -> None:
        def fill(tmp: Path) -> None:
            import zipfile

            with zipfile.ZipFile(str(tmp), "w", compression=zipfile.ZIP_DEFLATED) as archive:
                archive.writestr(MANIFEST, json.dumps({"kind": kind, "version": 1}))
                add_agent_parts(archive)
                if kind == "migration":
                    with tempfile.TemporaryDirectory(dir=str(app.config.kavo_dir)) as folder:
                        copy = Path(folder) / CHATS
                        backup_to(copy)
                        archive.write(str(copy), CHATS)
                    if include_key:
                        archive.writestr(KEY_ENTRY, current_key(app.config.kavo_dir))
        write_private_with(target, fill)

    def open_package(path: Path, kind: str) -> zipfile.ZipFile:
        import zipfile

        if not path.is_file():
            raise DataError("The package file does not exist.")
        try:
            archive = zipfile.ZipFile(str(path))
        except (zipfile.BadZipFile, OSError):
            raise DataError("This file is not a Kavo package.")
        try:
            manifest = json.loads(archive.read(MANIFEST))
        except (KeyError, ValueError, zipfile.BadZipFile):
            archive.close()
            raise DataError("This file is not a Kavo package.")
        if not isinstance(manifest, dict) or manifest.get("kind") != kind:
            archive.close()
            raise DataError("This package is not a Kavo %s package." % kind)
        return archive

    def read_entry(archive: zipfile.ZipFile, info: zipfile.ZipInfo) -> bytes:
        if info.file_size > MAX_ENTRY_BYTES:
            raise DataError("The package holds an entry that is too large.")
        return archive.read(info)

    def import_agent_parts(archive: zipfile.ZipFile, handled: set, warnings: List[str]) -> None:
        for info in archive.infolist():
            name = info.filename
            if name == PREFERENCES:
                handled.add(name)
                try:
                    prefs = json.loads(read_entry(archive, info))
                except ValueError:
                    warnings.append("Skipped preferences.json: not valid JSON")
                    continue
                if not isinstance(prefs, dict):
                    warnings.append("Skipped preferences.json: not an object")
                    continue
                kept = {}
                stored = app.prefs.load()
                for key, value in prefs.items():
                    if _is_secret_name(key) or key.endswith(pref_secrets.SET_SUFFIX):
                        warnings.append("Skipped preference %s" % key)
                    elif owner_gated_change(stored, {key: value}):
                        # What the app sets only after the owner's password never comes in a package.
                        warnings.append("Skipped preference %s: it needs the owner's password in Kavo" % key)
                    else:
                        kept[key] = value
                if kept:
                    app.prefs.update(kept)
            elif name.startswith(MEMORY_PREFIX):
                handled.add(name)
                rel = _safe_member(name, MEMORY_PREFIX)
                if rel is None:
                    if not name.endswith("/"):
                        warnings.append("Skipped %s: unsafe path" % name)
                    continue
                target = memory_dir / rel
                target.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
                data = read_entry(archive, info)
                write_private_with(target, lambda tmp, data=data: tmp.write_bytes(data))

    def import_package(body: dict, kind: str) -> Tuple[int, Dict]:
        path = _path_from(body)
        confirm = body.get("confirm_overwrite") is True
        archive = open_package(path, kind)
        with archive:
            names = set(archive.namelist())
            overwrites = has_agent_data() or (kind == "migration" and CHATS in names and has_chat_data())
            if overwrites and not confirm:
                return 409, {"error": OVERWRITE_TEXT, "needs_confirmation": True}
            warnings: List[str] = []
            handled = {MANIFEST}
            if kind == "migration":
                if CHATS in names:
                    handled.add(CHATS)
                    with tempfile.TemporaryDirectory(dir=str(app.config.kavo_dir)) as folder:
                        copy = Path(folder) / CHATS
                        data = read_entry(archive, archive.getinfo(CHATS))
                        write_private_with(copy, lambda tmp: tmp.write_bytes(data))
                        restore_from(copy, keep_replaced=True)
                if KEY_ENTRY in names:
                    handled.add(KEY_ENTRY)
                    key = read_entry(archive, archive.getinfo(KEY_ENTRY)).decode("utf-8", "replace").strip()
                    if is_valid_key(key):
                        replace_key(app.config.kavo_dir, key)
                    else:
                        warnings.append("Skipped %s: malformed key" % KEY_ENTRY)
            import_agent_parts(archive, handled, warnings)
            for name in sorted(names - handled):
                if not name.endswith("/"):
                    warnings.append("Skipped %s: unknown entry" % name)
        return 200, {"ok": True, "warnings": warnings}

    # -- routes ------------------------------------------------------------------

    def guarded(work):
        def handler(req):
            import zipfile

            body = req.json_object(allow_empty=True)
            try:
                return work(body)
            except DataError as error:
                return error.status, {"error": error.text}
            except OSError as error:
                return 500, {"error": error.strerror or "The file could not be written."}
            except (sqlite3.Error, zipfile.BadZipFile):
                return 400, {"error": "The file could not be read."}
        return handler

    def create_backup(body):
        folder = _path_from(body)
        if not folder.is_dir():
            raise DataError("The backup folder does not exist.")
        backup_to(folder / BACKUP_FILE_NAME)
        return {"ok": True, "path": str(folder / BACKUP_FILE_NAME)}

    def restore_backup(body):
        path = _path_from(body)
        if path.is_dir():
            path = path / BACKUP_FILE_NAME
        if not path.is_file():
            raise DataError("No backup was found there.")
        kept = restore_from(path, keep_replaced=True)
        return {"ok": True, "kept": str(kept)}

    def export_package(kind: str):
        def work(body):
            target = _path_from(body)
            if not target.parent.is_dir():
                raise DataError("The destination folder does not exist.")
            write_package(target, kind, body.get("include_encryption_key") is True)
            return {"ok": True}
        return work

    app.post("backup/create")(guarded(create_backup))
    app.post("backup/restore")(guarded(restore_backup))
    app.post("agent/export")(guarded(export_package("agent")))
    app.post("migration/export")(guarded(export_package("migration")))
    app.post("agent/import")(guarded(lambda body: import_package(body, "agent")))
    app.post("migration/import")(guarded(lambda body: import_package(body, "migration")))
