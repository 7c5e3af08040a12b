"""The trust center's lists, revoke and summary against a real process."""

import http.server
import socket
import threading
import unittest

from .helpers import BackendProcess, ScriptedModel, SSEReader, read_turn, wait_until


class SearchEngineStandIn(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


class TrustTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def allowances(self):
        status, reply = self.request("GET", "/trust/allowances")
        self.assertEqual(status, 200)
        return {row["id"]: row for row in reply["allowances"]}

    def test_allowances_follow_stored_folders_and_abilities(self):
        folder = str(self.backend.home / "Documents")
        (self.backend.home / "Documents").mkdir()
        self.assertEqual(self.request("POST", "/preferences", {"_config_allowed_dirs": [folder]})[0], 200)
        self.assertEqual(self.request("PUT", "/abilities/email", {"level": "allowed"})[0], 200)
        rows = self.allowances()
        self.assertEqual(rows["folder:" + folder]["revoke_target"], "folder:" + folder)
        self.assertEqual(rows["ability:email"]["severity"], "warn")
        self.assertEqual(rows["grant_offers"]["pending_count"], 0)
        self.assertNotIn("revoke_target", rows["grant_offers"])

        status, reply = self.request("POST", "/trust/revoke", {"target": "folder:" + folder})
        self.assertEqual(status, 200)
        self.assertTrue(reply["ok"])
        self.assertNotIn("folder:" + folder, self.allowances())
        self.assertEqual(self.request("GET", "/preferences")[1]["_config_allowed_dirs"], [])
        self.assertEqual(self.request("POST", "/trust/revoke", {"target": "ability:email"})[0], 200)
        self.assertEqual(self.request("GET", "/preferences")[1]["_config_abilities"]["email"], "ask")

        status, reply = self.request("GET", "/trust/consent_events?limit=20")
        self.assertEqual(status, 200)
        self.assertEqual([e["summary"] for e in reply["events"]], ["Turned off Email triage", "Turned off Folder Documents"])
        self.assertEqual(reply["events"][0]["kind"], "revoke")

    def test_revoke_refuses_targets_not_on_the_list(self):
        for target in ("folder:/etc", "ability:email", "", 3):
            status, reply = self.request("POST", "/trust/revoke", {"target": target})
            self.assertEqual(status, 400, target)
        status, reply = self.request("POST", "/trust/revoke", {"target": "timed:nope"})
        self.assertEqual(reply["error"], "unknown_target")
        self.assertEqual(self.request("GET", "/trust/consent_events")[1]["events"], [])

    def run_shell(self, thread_id, command):
        status, job = self.request("POST", "/test/approvals/shell", {"command": command, "thread_id": thread_id})
        self.assertEqual(status, 200)
        return job["job_id"]

    def job(self, job_id):
        return self.request("GET", "/test/approvals/shell/" + job_id)[1]

    def shell_outcome(self, thread_id, command, answer="deny"):
        """ "asks" (answered with `answer`) or "runs" (it ran without a question)."""
        job_id = self.run_shell(thread_id, command)
        self.assertTrue(wait_until(lambda: self.job(job_id)["done"] or self.request("GET", "/app/confirm/pending")[1]))
        pending = self.request("GET", "/app/confirm/pending")[1]
        if pending:
            self.assertEqual(pending["command"], command)
            self.assertEqual(self.request("POST", "/app/confirm/respond",
                                          {"request_id": pending["request_id"], "choice": answer, "type": "shell"})[0], 200)
        self.assertTrue(wait_until(lambda: self.job(job_id)["done"]))
        return "asks" if pending else "runs"

    def shell_rows(self):
        return {key: row for key, row in self.allowances().items() if key.startswith("shell:")}

    def test_a_timed_allowance_is_listed_with_its_command_conversation_and_end_until_revoked(self):
        self.backend.allow_shell()
        thread_id = self.request("POST", "/conversations/new")[1]["thread_id"]
        self.assertEqual(self.request("POST", "/conversations/%s/rename" % thread_id, {"title": "Trip plans"})[0], 200)
        command = "echo allowed-text"
        self.assertEqual(self.shell_outcome(thread_id, command, "allow_10"), "asks")
        [(key, row)] = self.shell_rows().items()
        self.assertEqual((row["label"], row["command"]), ("Shell command", command))
        self.assertRegex(row["detail"], "^Runs without asking in \u201cTrip plans\u201d until [0-2][0-9]:[0-5][0-9]$")
        self.assertEqual(row["revoke_target"], key)
        self.assertEqual(row["severity"], "warn")
        self.assertTrue(row["enabled"])

        self.assertEqual(self.shell_outcome(thread_id, command), "runs")
        self.assertEqual(self.shell_outcome(thread_id, command + "; touch made-by-agent"), "asks")
        self.assertEqual(self.shell_outcome("another-thread", command), "asks")
        self.assertEqual(self.request("POST", "/trust/revoke", {"target": key})[0], 200)
        self.assertEqual(self.shell_rows(), {})
        self.assertEqual(self.request("GET", "/trust/consent_events")[1]["events"][0]["summary"],
                         "Turned off Shell command: " + command)
        self.assertEqual(self.shell_outcome(thread_id, command), "asks")
        self.assertEqual(self.request("POST", "/trust/revoke", {"target": key})[1]["error"], "unknown_target")
        self.assertFalse((self.backend.home / "made-by-agent").exists())

    def test_turning_shell_commands_off_ends_every_timed_allowance(self):
        self.backend.allow_shell()
        self.assertEqual(self.shell_outcome("t1", "echo one", "allow_20"), "asks")
        self.assertEqual(self.shell_outcome("t2", "echo two", "allow_5"), "asks")
        self.assertEqual(len(self.shell_rows()), 2)
        self.assertEqual(self.request("POST", "/preferences", {"allow_shell_execute": False})[0], 200)
        self.assertEqual(self.shell_rows(), {})
        self.backend.allow_shell()
        self.assertEqual(self.shell_outcome("t1", "echo one"), "asks")

    def test_shell_commands_and_app_control_are_listed_while_on_and_turned_off_here(self):
        self.assertNotIn("switch:allow_shell_execute", self.allowances())
        self.backend.allow_shell()
        self.assertEqual(self.shell_outcome("t1", "echo one", "allow_20"), "asks")
        row = self.allowances()["switch:allow_shell_execute"]
        self.assertEqual((row["label"], row["severity"], row["revoke_target"]),
                         ("Shell commands", "warn", "switch:allow_shell_execute"))
        self.assertIn("home folder", row["detail"])

        self.assertEqual(self.request("POST", "/trust/revoke", {"target": "switch:allow_shell_execute"})[0], 200)
        self.assertIs(self.request("GET", "/preferences")[1]["allow_shell_execute"], False)
        rows = self.allowances()
        self.assertNotIn("switch:allow_shell_execute", rows)
        # Its windows ended with it.
        self.assertEqual(self.shell_rows(), {})
        self.assertEqual(self.request("GET", "/trust/consent_events")[1]["events"][0]["summary"],
                         "Turned off Shell commands")

    def test_a_save_is_a_recent_action(self):
        body = {"thread_id": "t-save", "title": "Weekly report", "content_type": "markdown",
                "inline_markdown": "# Weekly\n\nDone.", "source": "markdown_fence"}
        self.assertEqual(self.request("POST", "/results/commit", body)[0], 200)
        # The same content again saves nothing new, and is no new action.
        self.assertEqual(self.request("POST", "/results/commit", body)[0], 200)
        receipts = self.request("GET", "/trust/receipts?limit=20")[1]["receipts"]
        self.assertEqual([(r["what"], r["why"], r["where"]) for r in receipts],
                         [("Saved \u201cWeekly report\u201d", "Revision 1 of \u201cWeekly report\u201d", "Results")])

    def test_receipts_and_events_page_newest_first(self):
        for i in range(25):
            self.request("POST", "/test/trust/receipt", {"what": "Saved %d" % i, "why": "asked", "where": "Downloads"})
        status, reply = self.request("GET", "/trust/receipts?limit=20")
        self.assertEqual(status, 200)
        self.assertEqual(len(reply["receipts"]), 20)
        self.assertEqual(reply["receipts"][0]["what"], "Saved 24")
        self.assertEqual(reply["receipts"][0]["where"], "Downloads")
        self.assertEqual(reply["next_cursor"], "20")
        rest = self.request("GET", "/trust/receipts?limit=20&cursor=20")[1]
        self.assertEqual(len(rest["receipts"]), 5)
        self.assertIsNone(rest["next_cursor"])
        self.assertEqual(self.request("GET", "/trust/receipts?limit=abc")[0], 400)

    def test_trust_summary_reports_state(self):
        self.request("POST", "/test/scheduled_jobs", {"id": "digest", "title": "Daily digest"})
        status, reply = self.request("GET", "/activity/trust_summary")
        self.assertEqual(status, 200)
        self.assertEqual(reply["scheduled_jobs_active"], 1)
        self.assertEqual(reply["schedule_hints"][0]["id"], "digest")
        self.assertFalse(reply["model"]["ok"])
        self.assertIsInstance(reply["generated_at_ms"], int)
        self.assertTrue(reply["memory"]["ok"])

    def search_row(self, section):
        self.assertEqual(self.request("POST", "/preferences", {"_config_search": section})[0], 200)
        status, reply = self.request("GET", "/activity/trust_summary")
        self.assertEqual(status, 200)
        return reply["search"]

    def test_search_works_only_while_its_engine_answers(self):
        with socket.socket() as closed:
            closed.bind(("127.0.0.1", 0))
            silent = closed.getsockname()[1]
        engine = http.server.ThreadingHTTPServer(("127.0.0.1", 0), SearchEngineStandIn)
        self.addCleanup(engine.server_close)
        threading.Thread(target=engine.serve_forever, daemon=True).start()
        self.addCleanup(engine.shutdown)
        port = engine.server_address[1]
        for section, ok in [
            ({"use_local_docker": True, "port": silent}, False),
            ({"use_local_docker": True, "port": port}, True),
            ({"use_local_docker": False, "base_url": "http://127.0.0.1:%d" % silent}, False),
            ({"use_local_docker": False, "base_url": "http://127.0.0.1:%d" % port}, True),
        ]:
            with self.subTest(section=section):
                self.assertEqual(self.search_row(section)["ok"], ok)

    def test_search_without_an_engine_of_its_own_needs_no_attention(self):
        # Nothing installed and nothing chosen (the local search setup skipped), or the local engine
        # turned off without an address: searches go to the public fallback.
        status, reply = self.request("GET", "/activity/trust_summary")
        self.assertEqual(status, 200)
        self.assertEqual(reply["search"], {"ok": True, "use_local_docker": False, "detail": "Public instance"})
        self.assertEqual(self.search_row({"use_local_docker": False, "base_url": ""}),
                         {"ok": True, "use_local_docker": False, "detail": "Public instance"})


class TrustDecisionsTest(unittest.TestCase):
    """Each answer the user gives through the backend is one of "Decisions you made"."""

    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def decisions(self):
        status, reply = self.request("GET", "/trust/consent_events?limit=20")
        self.assertEqual(status, 200)
        return [(e["kind"], e["summary"], e["detail"], e["source_label"]) for e in reply["events"]]

    def answer_shell(self, thread_id, command, choice):
        self.assertEqual(self.request("POST", "/send", {"text": "/shell " + command, "thread_id": thread_id})[0], 200)
        self.assertTrue(wait_until(lambda: self.request("GET", "/app/confirm/pending")[1].get("command") == command))
        request_id = self.request("GET", "/app/confirm/pending")[1]["request_id"]
        self.assertEqual(self.request("POST", "/app/confirm/respond",
                                      {"request_id": request_id, "choice": choice})[1], {"status": "resolved"})
        self.assertTrue(wait_until(lambda: not self.request("GET", "/chat/thread_state?thread_id=" + thread_id)[1]
                                   .get("running")))

    def test_shell_answers_are_recorded(self):
        self.backend.allow_shell()
        for choice, expected in [
            ("allow_once", ("approve", "Allowed a shell command", "true", "Chat")),
            ("allow_5", ("approve", "Allowed a shell command for 5 min", "true", "Chat")),
            ("deny", ("deny", "Declined a shell command", "true", "Chat")),
        ]:
            with self.subTest(choice=choice):
                self.answer_shell("shell-" + choice, "true", choice)
                self.assertEqual(self.decisions()[0], expected)

    def test_a_shell_decision_keeps_its_command_whole_with_kept_secrets_only_mentioned(self):
        self.backend.allow_shell()
        # A look-alike letter, a line break, a tab and a tail past any one-line cut.
        command = ("echo s\u0430fe-looking\n\tprintf '%s' " + "x" * 150 + " ; rm -rf ~/notes ; echo "
                   + self.backend.token)
        self.answer_shell("shell-whole", command, "deny")
        status, reply = self.request("GET", "/trust/consent_events?limit=1")
        self.assertEqual(status, 200)
        event = reply["events"][0]
        self.assertEqual(event["command"], command.replace(self.backend.token, "[a secret Kavo keeps]"))
        self.assertNotIn(self.backend.token, event["detail"])
        self.assertTrue(event["detail"].startswith("echo s\u0430fe-looking printf"))
        # Other decisions carry no command.
        self.request("POST", "/test/trust/consent_event", {"summary": "Approved a download"})
        self.assertIsNone(self.request("GET", "/trust/consent_events?limit=1")[1]["events"][0]["command"])

    def test_ability_offer_answers_are_recorded(self):
        for decision, expected in [
            ({"decision": "notify"}, ("approve", "Allowed Email triage: acts and tells you", None, "Ability offer")),
            ({"decision": "decline"}, ("deny", "Declined Email triage", None, "Ability offer")),
        ]:
            with self.subTest(decision=decision):
                offer = self.request("POST", "/test/grant-offers",
                                     {"ability": "email", "suggested_level": "notify"})[1]["offer_id"]
                self.assertEqual(self.request("POST", "/grant-offers/%s/resolve" % offer, decision)[0], 200)
                self.assertEqual(self.decisions()[0], expected)

    def test_activity_approve_and_dismiss_are_recorded(self):
        note = {"content": "Save the shopping list", "kind": "observation",
                "observation": {"suggested_tier": "direct_action", "action": {"type": "vault_save"},
                                "body": "Buy oat milk", "proposed_work": ""}}
        item = self.request("POST", "/test/proactive/entries", note)[1]["entry"]
        self.assertEqual(self.request("POST", "/proactive/approve", {"item_id": item["id"]})[0], 200)
        self.assertEqual(self.decisions()[0],
                         ("approve", "Approved an activity item", "Save the shopping list", "Activity"))
        item = self.request("POST", "/test/proactive/entries", {"content": "A passing thought"})[1]["entry"]
        self.assertEqual(self.request("POST", "/proactive/dismiss", {"item_id": item["id"]})[0], 200)
        self.assertEqual(self.decisions()[0], ("dismiss", "Dismissed an activity item", "A passing thought", "Activity"))

    def test_dismissing_a_council_offer_is_recorded(self):
        self.assertEqual(self.request("POST", "/send", {"text": "/council Pick a database", "thread_id": "c1"})[0], 200)
        state = lambda: self.request("GET", "/chat/thread_state?thread_id=c1")[1]
        self.assertTrue(wait_until(lambda: "council_pending_offer" in state() and not state()["running"]))
        offer = state()["council_pending_offer"]["offer_id"]
        self.assertEqual(self.request("POST", "/council/dismiss_offer", {"thread_id": "c1", "offer_id": offer})[0], 200)
        self.assertEqual(self.decisions()[0], ("dismiss", "Dismissed a council offer", "Pick a database", "Chat"))

    def test_refused_answers_record_nothing(self):
        item = self.request("POST", "/test/proactive/entries", {"content": "Just a note"})[1]["entry"]
        self.assertEqual(self.request("POST", "/proactive/approve", {"item_id": item["id"]})[0], 400)
        self.assertEqual(self.request("POST", "/proactive/dismiss", {"item_id": "pe_missing"})[0], 404)
        offer = self.request("POST", "/test/grant-offers", {"ability": "email", "suggested_level": "notify"})[1]
        self.assertEqual(self.request("POST", "/grant-offers/%s/resolve" % offer["offer_id"],
                                      {"decision": "maybe"})[0], 400)
        self.assertEqual(self.decisions(), [])


if __name__ == "__main__":
    unittest.main()


class TrustSummaryRunsTest(unittest.TestCase):
    """The summary's active runs are the replies running now."""

    def test_a_running_reply_counts_as_an_active_run(self):
        model = ScriptedModel()
        self.addCleanup(model.close)
        backend = BackendProcess().start()
        self.addCleanup(backend.cleanup)
        prefs = {"inference_engine": "external", "use_external_backend": True, "mlx_enabled": False,
                 "backend_base_url": model.base_url, "_config_kanban": {"enabled": False}}
        self.assertEqual(backend.request("POST", "/preferences", body=prefs)[0], 200)
        model.script([{"match": "", "reply": "A slow reply that keeps going. " * 60, "piece_delay": 0.05}])

        def runs():
            return backend.request("GET", "/activity/trust_summary")[1]["activity"]["active_runs_estimate"]

        self.assertEqual(runs(), 0)
        reader = SSEReader(backend.port, "/chat/stream?thread_id=slow", backend.token)
        self.addCleanup(reader.close)
        self.assertTrue(wait_until(lambda: backend.request("GET", "/test/subscribers/chat:slow")[1]["count"] >= 1))
        self.assertEqual(backend.request("POST", "/send", body={"text": "hello", "thread_id": "slow"})[0], 200)
        while reader.next_event()["type"] != "chunk":
            pass
        self.assertEqual(runs(), 1)
        read_turn(reader)
        self.assertTrue(wait_until(lambda: runs() == 0))

