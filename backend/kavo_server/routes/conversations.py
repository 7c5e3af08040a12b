"""The conversation store: filing, folders, branches, trash and export over the chat's tables.

The chat module owns chat_conversations and chat_messages; this module adds the filing
columns and a folders table. Every change publishes {"type": "conversations_changed"} on the
chat stream of "__sidebar__", which the sidebar follows.
"""

from __future__ import annotations

import json
import time
from datetime import datetime, timezone

from ..chat_agent import shown_timestamp
from ..server import HttpError
from ._asking_threads import unasked_filter
from .chat import SIDEBAR_THREAD, channel, valid_thread_id
from ..lazy_module import uuid

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import List, Optional


INVALID_ID = "_invalid_id_"
NEW_TITLE = "New Conversation"
TITLE_LIMIT = 60
NAME_LIMIT = 200
ERASED_TEXT = "This conversation was erased and can no longer be written to."


def iso_time(seconds: float) -> str:
    return datetime.fromtimestamp(seconds, timezone.utc).isoformat(timespec="seconds")


def new_id() -> str:
    return uuid.uuid4().hex


def title_from_message(text: str) -> str:
    line = text.strip().splitlines()[0].strip() if text.strip() else ""
    return line[:TITLE_LIMIT]


def register(app):
    app.migrate("conversations", [
        "ALTER TABLE chat_conversations ADD COLUMN folder_id TEXT",
        "ALTER TABLE chat_conversations ADD COLUMN pinned INTEGER",
        "ALTER TABLE chat_conversations ADD COLUMN archived INTEGER",
        "ALTER TABLE chat_conversations ADD COLUMN sort_order INTEGER",
        "ALTER TABLE chat_conversations ADD COLUMN trashed_at REAL",
        "ALTER TABLE chat_conversations ADD COLUMN parent_thread_id TEXT",
        "ALTER TABLE chat_conversations ADD COLUMN branch_at_message_index INTEGER",
        "CREATE TABLE IF NOT EXISTS conversation_folders ("
        " id TEXT PRIMARY KEY, name TEXT NOT NULL, sort_order INTEGER NOT NULL, created_at REAL NOT NULL)",
        "CREATE INDEX IF NOT EXISTS chat_conversations_parent ON chat_conversations (parent_thread_id)",
        # Erased ids are remembered, so a write to one is refused instead of making it anew.
        "CREATE TABLE IF NOT EXISTS erased_conversations (id TEXT PRIMARY KEY, erased_at REAL NOT NULL)",
    ])

    def changed() -> None:
        app.bus.publish(channel(SIDEBAR_THREAD), {"type": "conversations_changed", "thread_id": SIDEBAR_THREAD})

    def table_exists(name: str) -> bool:
        return app.db.query_one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", (name,)) is not None

    def display_title(row) -> str:
        if row["title"]:
            return row["title"]
        first = app.db.query_one(
            "SELECT content FROM chat_messages WHERE thread_id = ? AND role = 'user' AND trim(content) != ''"
            " ORDER BY id LIMIT 1", (row["id"],))
        title = title_from_message(first["content"]) if first else ""
        return title or NEW_TITLE

    def record(row) -> dict:
        out = {"thread_id": row["id"], "title": display_title(row), "created_at": iso_time(row["created_at"])}
        if row["folder_id"] is not None:
            out["folder_id"] = row["folder_id"]
        if row["pinned"] is not None:
            out["pinned"] = bool(row["pinned"])
        if row["archived"] is not None:
            out["archived"] = bool(row["archived"])
        if row["sort_order"] is not None:
            out["sort_order"] = row["sort_order"]
        return out

    def folder_record(row) -> dict:
        return {"id": row["id"], "name": row["name"], "sort_order": row["sort_order"]}

    def conversation(thread_id: str):
        if thread_id == INVALID_ID:
            raise HttpError(404, "Conversation not found")
        row = app.db.query_one("SELECT * FROM chat_conversations WHERE id = ?", (thread_id,))
        if row is None:
            raise HttpError(404, "Conversation not found")
        return row

    def is_erased(thread_id: str, conn=None) -> bool:
        query = "SELECT 1 FROM erased_conversations WHERE id = ?"
        if conn is not None:
            return conn.execute(query, (thread_id,)).fetchone() is not None
        return app.db.query_one(query, (thread_id,)) is not None

    def refuse_erased(thread_id: str) -> None:
        if is_erased(thread_id):
            raise HttpError(410, "conversation_erased",
                            payload={"error": "conversation_erased", "message": ERASED_TEXT})

    # The chat asks before it writes to a thread; a reply still running when its thread is erased
    # asks again before each message it stores.
    app.state["refuse_erased_conversation"] = refuse_erased
    app.state["is_erased_conversation"] = is_erased

    def title_of(thread_id: str):
        row = app.db.query_one("SELECT * FROM chat_conversations WHERE id = ?", (thread_id,))
        return display_title(row) if row is not None else None

    # The title the conversation list shows, or None for a conversation it does not know.
    app.state["conversation_title"] = title_of

    def folder(folder_id: str):
        row = None
        if folder_id != INVALID_ID:
            row = app.db.query_one("SELECT * FROM conversation_folders WHERE id = ?", (folder_id,))
        if row is None:
            raise HttpError(404, "Folder not found")
        return row

    def folder_name(body) -> str:
        name = body.get("name")
        if not isinstance(name, str) or not name.strip():
            raise HttpError(400, "Folder name is required")
        name = name.strip()
        if len(name) > NAME_LIMIT:
            raise HttpError(400, "Folder name is too long")
        return name

    def id_list(body, key: str) -> List[str]:
        ids = body.get(key)
        if not isinstance(ids, list) or not all(isinstance(i, str) for i in ids):
            raise HttpError(400, key + " must be an array of strings")
        return ids

    def create_conversation(conn, title: str = "", parent: Optional[str] = None,
                            index: Optional[int] = None) -> str:
        now = time.time()
        thread_id = new_id()
        conn.execute(
            "INSERT INTO chat_conversations (id, title, created_at, updated_at, parent_thread_id,"
            " branch_at_message_index) VALUES (?, ?, ?, ?, ?, ?)",
            (thread_id, title, now, now, parent, index))
        return thread_id

    # -- conversations -----------------------------------------------------------

    faults = {"empty_list_replies": 0}

    @app.get("conversations")
    def list_conversations(req):
        # Root threads not in the trash; archived ones only on request. Pinned ones first, then
        # the stored order (the sidebar's reorder), then new ones first.
        archived = req.query.get("include_archived", "") == "true"
        if faults["empty_list_replies"] > 0:
            faults["empty_list_replies"] -= 1
            return []
        # A fresh store starts with one conversation, so the window always has one to show.
        if app.db.query_one("SELECT id FROM chat_conversations WHERE 1 = 1" + unasked_filter(table_exists)
                            + " LIMIT 1") is None:
            with app.db.transaction() as conn:
                create_conversation(conn)
        sql = ("SELECT * FROM chat_conversations WHERE trashed_at IS NULL AND parent_thread_id IS NULL"
               + ("" if archived else " AND (archived IS NULL OR archived = 0)")
               + unasked_filter(table_exists)
               + " ORDER BY COALESCE(pinned, 0) DESC, sort_order IS NOT NULL, sort_order, created_at DESC, id")
        rows = app.db.query(sql)
        current = getattr(app, "chat_state", {}).get("current", "")
        headers = {"X-Kavo-Current-Thread-Id": current} if current else {}
        return 200, [record(r) for r in rows], headers

    @app.post("conversations/new")
    def new_conversation(req):
        with app.db.transaction() as conn:
            thread_id = create_conversation(conn)
        changed()
        return record(conversation(thread_id))

    @app.get("conversations/trashed")
    def trashed(req):
        rows = app.db.query("SELECT * FROM chat_conversations WHERE trashed_at IS NOT NULL"
                            " ORDER BY trashed_at DESC, id")
        return [record(r) for r in rows]

    @app.post("conversations/<id>/rename")
    def rename(req):
        id = req.params["id"]
        conversation(id)
        body = req.json_object()
        title = body.get("title")
        if not isinstance(title, str) or not title.strip():
            raise HttpError(400, "Title is required")
        app.db.execute("UPDATE chat_conversations SET title = ? WHERE id = ?", (title.strip(), id))
        changed()
        return {"ok": True}

    @app.post("conversations/ensure")
    def ensure(req):
        # Makes the conversation known under its given id; an existing one keeps its title.
        body = req.json_object()
        thread_id = body.get("thread_id")
        if not isinstance(thread_id, str) or not valid_thread_id(thread_id):
            raise HttpError(400, "invalid thread id")
        title = body.get("title")
        title = title.strip()[:NAME_LIMIT] if isinstance(title, str) else ""
        now = time.time()
        with app.db.transaction() as conn:
            # Asked for by its id, an erased conversation is made anew on purpose.
            conn.execute("DELETE FROM erased_conversations WHERE id = ?", (thread_id,))
            cur = conn.execute(
                "INSERT OR IGNORE INTO chat_conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                (thread_id, title, now, now))
        if cur.rowcount:
            changed()
        return record(conversation(thread_id))

    @app.patch("conversations/<id>/organize")
    def organize(req):
        id = req.params["id"]
        body = req.json_object(allow_empty=True)
        # A thread the quick panel has just started is filed before its first message: filing an
        # id not known yet into a folder makes it known, so that it is in the folder at once.
        # An erased one stays erased.
        files_into_folder = isinstance(body.get("folder_id"), str) and body["folder_id"] != ""
        if files_into_folder and id != INVALID_ID and valid_thread_id(id) and not is_erased(id):
            folder(body["folder_id"])
            now = time.time()
            app.db.execute("INSERT OR IGNORE INTO chat_conversations (id, created_at, updated_at) VALUES (?, ?, ?)",
                           (id, now, now))
        conversation(id)
        updates = []
        if "folder_id" in body and body["folder_id"] is not None:
            folder_id = body["folder_id"]
            if not isinstance(folder_id, str):
                raise HttpError(400, "folder_id must be a string")
            if folder_id:
                folder(folder_id)
            # An empty folder id takes the conversation out of its folder.
            updates.append(("folder_id", folder_id or None))
        for key in ("pinned", "archived"):
            if key in body and body[key] is not None:
                if not isinstance(body[key], bool):
                    raise HttpError(400, key + " must be true or false")
                updates.append((key, 1 if body[key] else 0))
        if updates:
            sets = ", ".join(name + " = ?" for name, _ in updates)
            app.db.execute("UPDATE chat_conversations SET " + sets + " WHERE id = ?",
                           [value for _, value in updates] + [id])
            changed()
        return record(conversation(id))

    @app.post("conversations/reorder")
    def reorder(req):
        ids = id_list(req.json_object(), "thread_ids")
        with app.db.transaction() as conn:
            for position, thread_id in enumerate(ids):
                conn.execute("UPDATE chat_conversations SET sort_order = ? WHERE id = ?", (position, thread_id))
        changed()
        return {"ok": True}

    @app.post("conversations/<id>/trash")
    def trash(req):
        id = req.params["id"]
        conversation(id)
        app.db.execute("UPDATE chat_conversations SET trashed_at = ? WHERE id = ?", (time.time(), id))
        changed()
        return {"ok": True}

    @app.post("conversations/<id>/restore")
    def restore(req):
        id = req.params["id"]
        row = conversation(id)
        if row["trashed_at"] is None:
            raise HttpError(409, "Conversation is not in the trash")
        app.db.execute("UPDATE chat_conversations SET trashed_at = NULL WHERE id = ?", (id,))
        changed()
        return record(conversation(id))

    def erase(conn, ids: List[str]) -> None:
        now = time.time()
        for thread_id in ids:
            conn.execute("DELETE FROM chat_messages WHERE thread_id = ?", (thread_id,))
            conn.execute("DELETE FROM chat_conversations WHERE id = ?", (thread_id,))
            conn.execute("INSERT OR REPLACE INTO erased_conversations (id, erased_at) VALUES (?, ?)", (thread_id, now))

    @app.delete("conversations/<id>")
    def delete_conversation(req):
        id = req.params["id"]
        conversation(id)
        with app.db.transaction() as conn:
            erase(conn, [id])
        changed()
        return {"ok": True}

    @app.delete("conversations/trash")
    def empty_trash(req):
        with app.db.transaction() as conn:
            ids = [r["id"] for r in conn.execute(
                "SELECT id FROM chat_conversations WHERE trashed_at IS NOT NULL").fetchall()]
            erase(conn, ids)
        changed()
        return {"ok": True, "deleted": len(ids)}

    def export_document(row) -> dict:
        id = row["id"]
        messages = app.db.query(
            "SELECT role, content, timestamp, moment FROM chat_messages WHERE thread_id = ? ORDER BY id", (id,))
        return {"thread_id": id, "title": display_title(row), "created_at": iso_time(row["created_at"]),
                "messages": [{"role": m["role"], "content": m["content"],
                              "timestamp": shown_timestamp(m["timestamp"], m["moment"])} for m in messages]}

    @app.get("conversations/export/all")
    def export_all(req):
        rows = app.db.query("SELECT * FROM chat_conversations WHERE trashed_at IS NULL ORDER BY created_at, id")
        return {"exported_at": iso_time(time.time()), "conversations": [export_document(r) for r in rows]}

    @app.get("conversations/<id>/export")
    def export(req):
        return export_document(conversation(req.params["id"]))

    @app.post("conversations/<id>/summarize")
    def summarize(req):
        id = req.params["id"]
        conversation(id)
        summary_turn = app.state.get("chat_summary_turn")
        is_running = app.state.get("chat_turn_running")
        if summary_turn is None:
            raise HttpError(503, "The chat is not available")
        if is_running is not None and is_running(id):
            raise HttpError(409, "A reply is still being written")
        summary_turn(id)
        return {"ok": True}

    # -- branches ----------------------------------------------------------------

    def numbered(row) -> bool:
        # A message index counts the user's messages and the replies, as the chat shows them:
        # tool calls, blank rows and "init" are not numbered; a message with files is.
        if row["role"] not in ("user", "assistant"):
            return False
        text = row["content"].strip()
        if text and text.lower() != "init":
            return True
        return row["role"] == "user" and any(
            json.loads(row[key] or "[]") for key in ("image_urls", "file_attachments"))

    def branch_end(rows, index: int) -> Optional[int]:
        # The number of stored rows up to and including the numbered message at `index`.
        seen = -1
        for position, row in enumerate(rows):
            if numbered(row):
                seen += 1
                if seen == index:
                    return position + 1
        return None

    @app.post("conversations/branch")
    def branch(req):
        body = req.json_object()
        parent_id = body.get("parent_thread_id")
        index = body.get("branch_at_message_index")
        if not isinstance(parent_id, str) or not parent_id:
            raise HttpError(400, "parent_thread_id is required")
        if not isinstance(index, int) or isinstance(index, bool) or index < 0:
            raise HttpError(400, "branch_at_message_index must be a whole number")
        parent = conversation(parent_id)
        messages = app.db.query(
            "SELECT role, content, timestamp, kind, image_urls, file_attachments FROM chat_messages"
            " WHERE thread_id = ? ORDER BY id", (parent_id,))
        end = branch_end(messages, index)
        if end is None:
            raise HttpError(400, "No message at that index")
        # A conversation's tabs are its root and the branches under it, so a branch of a branch
        # is filed under the root too; its messages still come from the branch it was made from.
        root = parent
        while root["parent_thread_id"] is not None:
            above = app.db.query_one("SELECT * FROM chat_conversations WHERE id = ?", (root["parent_thread_id"],))
            if above is None:
                break
            root = above
        now = time.time()
        with app.db.transaction() as conn:
            thread_id = create_conversation(conn, parent["title"], root["id"], index)
            conn.executemany(
                "INSERT INTO chat_messages (thread_id, role, content, timestamp, kind, image_urls,"
                " file_attachments, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                [(thread_id, m["role"], m["content"], m["timestamp"], m["kind"], m["image_urls"],
                  m["file_attachments"], now) for m in messages[:end]])
        changed()
        created = record(conversation(thread_id))
        created["branch_at_message_index"] = index
        return created

    @app.get("conversations/<id>/branches")
    def branches(req):
        id = req.params["id"]
        conversation(id)
        rows = app.db.query(
            "SELECT * FROM chat_conversations WHERE parent_thread_id = ? AND trashed_at IS NULL"
            " ORDER BY created_at, id", (id,))
        return [{"thread_id": r["id"], "title": display_title(r), "created_at": iso_time(r["created_at"]),
                 "branch_at_message_index": r["branch_at_message_index"] or 0} for r in rows]

    @app.get("conversations/<id>/parent")
    def parent(req):
        id = req.params["id"]
        row = conversation(id)
        return {"parent_thread_id": row["parent_thread_id"]}

    # -- folders -----------------------------------------------------------------

    @app.get("conversations/folders")
    def folders(req):
        return [folder_record(r) for r in app.db.query(
            "SELECT * FROM conversation_folders ORDER BY sort_order, created_at, id")]

    @app.post("conversations/folders")
    def create_folder(req):
        name = folder_name(req.json_object())
        with app.db.transaction() as conn:
            if conn.execute("SELECT 1 FROM conversation_folders WHERE name = ?", (name,)).fetchone():
                raise HttpError(409, "A folder with that name already exists")
            top = conn.execute("SELECT MAX(sort_order) AS top FROM conversation_folders").fetchone()["top"]
            folder_id = new_id()
            conn.execute("INSERT INTO conversation_folders (id, name, sort_order, created_at) VALUES (?, ?, ?, ?)",
                         (folder_id, name, 0 if top is None else top + 1, time.time()))
        changed()
        return folder_record(folder(folder_id))

    @app.post("conversations/folders/reorder")
    def reorder_folders(req):
        ids = id_list(req.json_object(), "folder_ids")
        with app.db.transaction() as conn:
            for position, folder_id in enumerate(ids):
                conn.execute("UPDATE conversation_folders SET sort_order = ? WHERE id = ?", (position, folder_id))
        changed()
        return {"ok": True}

    @app.patch("conversations/folders/<id>")
    def rename_folder(req):
        id = req.params["id"]
        folder(id)
        name = folder_name(req.json_object())
        with app.db.transaction() as conn:
            if conn.execute("SELECT 1 FROM conversation_folders WHERE name = ? AND id != ?", (name, id)).fetchone():
                raise HttpError(409, "A folder with that name already exists")
            conn.execute("UPDATE conversation_folders SET name = ? WHERE id = ?", (name, id))
        changed()
        return folder_record(folder(id))

    @app.delete("conversations/folders/<id>")
    def delete_folder(req):
        id = req.params["id"]
        folder(id)
        with app.db.transaction() as conn:
            conn.execute("UPDATE chat_conversations SET folder_id = NULL WHERE folder_id = ?", (id,))
            conn.execute("DELETE FROM conversation_folders WHERE id = ?", (id,))
        changed()
        return {"ok": True}

    if app.config.test_host:
        # The next `count` list requests answer an empty list.
        @app.post("test/conversations/empty_replies")
        def empty_replies(req):
            count = req.json_object().get("count")
            if not isinstance(count, int) or count < 0:
                raise HttpError(400, "count must be a non-negative integer")
            faults["empty_list_replies"] = count
            return {"ok": True}

        # Tests give a thread messages without running turns.
        @app.post("test/chat/seed")
        def seed_messages(req):
            body = req.json_object()
            thread_id = body.get("thread_id")
            messages = body.get("messages")
            if not isinstance(thread_id, str) or not thread_id or not isinstance(messages, list):
                raise HttpError(400, "thread_id and messages are required")
            now = time.time()
            with app.db.transaction() as conn:
                conn.execute("INSERT OR IGNORE INTO chat_conversations (id, created_at, updated_at) VALUES (?, ?, ?)",
                             (thread_id, now, now))
                for m in messages:
                    conn.execute(
                        "INSERT INTO chat_messages (thread_id, role, content, timestamp, created_at)"
                        " VALUES (?, ?, ?, ?, ?)",
                        (thread_id, str(m.get("role", "user")), str(m.get("content", "")), iso_time(now), now))
            changed()
            return {"ok": True}
