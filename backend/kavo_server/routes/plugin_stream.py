"""The plug-ins' live event stream and their controls.

GET plugin_stream/stream?thread_id=<id> streams the events plug-in jobs publish on the bus
channel "plugin_stream" (test hosts publish with POST test/publish/plugin_stream), after a first
"plugin_stream_connected" event. No plug-in here ties its events to a thread, so every id
("__all__" included) gets them all. Each event names its kind in "event".

POST plugin_stream/control carries a user's action on a job's control; the job's answer is a
"control_ack" event on the stream echoing "control_id", "value" and "event_id". Plug-in code
never runs in the stand-in, so the simulated job answers for every plug-in: each control is
"applied" with a message; the action "open_report" asks the app to open a web page ("open_url"),
"copy_summary" to copy a text ("copy_text"), and "stop" ends the job ("close", "cancelled").

Test hosts start a simulated job with POST test/plugin_stream/job {"plugin_id", "stream_id",
"title", "thread_id", "steps", "interval_ms", "fail"}: "open" (capabilities, a slider, toggle,
option list and two buttons, a metric schema), "steps" events of kind "metrics" with metrics and
progress, a "controls" event halfway that adds a control, a "log" event with a message, and at
the end "close", or "error" when "fail" is true.
"""

from __future__ import annotations

import threading
import time

from ..server import HttpError

CHANNEL = "plugin_stream"
MAX_SIMULATED_STEPS = 10000
REPORT_URL = "https://example.org/kavo/simulated-report"

SIMULATED_CONTROLS = [
    {"id": "speed", "type": "slider", "label": "Speed", "min": 0, "max": 10, "step": 1, "default": 5,
     "description": "Samples per second"},
    {"id": "verbose", "type": "toggle", "label": "Verbose log", "default": False},
    {"id": "mode", "type": "select", "label": "Mode", "options": ["fast", "accurate"], "default": "fast"},
    {"id": "report", "type": "button", "label": "Open report", "action_id": "open_report"},
    {"id": "copy", "type": "button", "label": "Copy summary", "action_id": "copy_summary"},
    {"id": "stop", "type": "button", "label": "Stop", "action_id": "stop", "style": "destructive",
     "confirm": "Stop this job? Its results so far are kept."},
]
SIMULATED_SCHEMA = [
    {"key": "rate", "label": "Rate", "format": "rate", "unit": "/s", "priority": 1},
    {"key": "memory", "label": "Memory", "format": "bytes", "unit": "B", "priority": 2},
    {"key": "accuracy", "label": "Accuracy", "format": "percent", "priority": 3},
]


def _now_ms() -> int:
    return int(time.time() * 1000)


def _ack_data(body) -> dict:
    data = {"status": "applied", "control_id": body["control_id"], "value": body["value"],
            "event_id": body["event_id"]}
    action = body.get("action_id") if isinstance(body.get("action_id"), str) else ""
    if action == "open_report":
        data.update(message="Opening the report (simulated)", open_url=REPORT_URL)
    elif action == "copy_summary":
        data.update(message="Summary copied (simulated)", copy_text="Simulated job: no plug-in code runs here.")
    elif action == "stop":
        data.update(message="Stopping")
    else:
        data["message"] = "%s set to %s" % (body["control_id"], body["value"])
    return data


def register(app):
    stopped = set()
    stopped_lock = threading.Lock()

    @app.get("plugin_stream/stream")
    def plugin_stream(req):
        thread_id = req.query.get("thread_id", "")
        if not isinstance(thread_id, str) or not thread_id:
            raise HttpError(400, "thread_id required")
        return app.bus.stream(CHANNEL, initial=[{"type": "plugin_stream_connected", "thread_id": thread_id}])

    @app.post("plugin_stream/control")
    def control(req):
        body = req.json_object()
        for key in ("stream_id", "control_id", "event_id"):
            if not isinstance(body.get(key), str) or not body[key]:
                raise HttpError(400, "%s required" % key)
        value = body.get("value")
        if not isinstance(value, (bool, int, float, str)):
            raise HttpError(400, "value must be a boolean, number or text")
        ack = {"event": "control_ack", "stream_id": body["stream_id"], "timestamp_ms": _now_ms(),
               "data": _ack_data(body)}
        for key in ("plugin_id", "thread_id"):
            if isinstance(body.get(key), str):
                ack[key] = body[key]
        app.bus.publish(CHANNEL, ack)
        if body.get("action_id") == "stop":
            with stopped_lock:
                stopped.add(body["stream_id"])
            closing = {"event": "close", "stream_id": body["stream_id"], "status": "cancelled",
                       "message": "Stopped by the user", "timestamp_ms": _now_ms()}
            app.bus.publish(CHANNEL, closing)
        return {"ok": True}

    if not app.config.test_host:
        return

    @app.post("test/plugin_stream/job")
    def simulated_job(req):
        body = req.json_object()
        plugin_id = body.get("plugin_id") if isinstance(body.get("plugin_id"), str) else "simulated"
        stream_id = body.get("stream_id") if isinstance(body.get("stream_id"), str) else "job-%d" % _now_ms()
        title = body.get("title") if isinstance(body.get("title"), str) else "Simulated job"
        thread_id = body.get("thread_id") if isinstance(body.get("thread_id"), str) else ""
        steps = body.get("steps") if isinstance(body.get("steps"), int) else 5
        steps = max(0, min(MAX_SIMULATED_STEPS, steps))
        interval = body.get("interval_ms") if isinstance(body.get("interval_ms"), (int, float)) else 50
        interval = max(0.0, min(5000.0, float(interval))) / 1000.0
        fail = body.get("fail") is True
        with stopped_lock:
            stopped.discard(stream_id)

        def is_stopped():
            with stopped_lock:
                return stream_id in stopped

        def run():
            base = {"stream_id": stream_id, "plugin_id": plugin_id}
            if thread_id:
                base["thread_id"] = thread_id
            app.bus.publish(CHANNEL, dict(base, event="open", title=title, timestamp_ms=_now_ms(),
                                          message="Started (simulated: no plug-in code runs here)",
                                          metadata={"capabilities": {"supports_metrics": True,
                                                                     "supports_progress": True,
                                                                     "supports_cancel": True},
                                                    "controls": SIMULATED_CONTROLS,
                                                    "metric_schema": SIMULATED_SCHEMA}))
            for step in range(steps):
                time.sleep(interval)
                if is_stopped():
                    return
                # Later events leave out the plug-in: the stream keeps the one it opened with.
                app.bus.publish(CHANNEL, {"event": "metrics", "stream_id": stream_id, "timestamp_ms": _now_ms(),
                                          "data": {"metrics": {"rate": float(step % 7), "memory": 1024 * (step + 1),
                                                               "accuracy": 50.0 + 50.0 * (step + 1) / steps},
                                                   "progress_pct": round(100.0 * (step + 1) / steps, 1)}})
                if step == steps // 2:
                    app.bus.publish(CHANNEL, dict(base, event="controls", timestamp_ms=_now_ms(),
                                                  data={"controls": SIMULATED_CONTROLS + [
                                                      {"id": "priority", "type": "select", "label": "Priority",
                                                       "options": ["low", "normal", "high"], "default": "normal"}]}))
                    app.bus.publish(CHANNEL, dict(base, event="log", timestamp_ms=_now_ms(),
                                                  message="Halfway there"))
            time.sleep(interval)
            if is_stopped():
                return
            if fail:
                app.bus.publish(CHANNEL, dict(base, event="error", message="Simulated failure",
                                              timestamp_ms=_now_ms()))
            else:
                app.bus.publish(CHANNEL, dict(base, event="close", message="Done", timestamp_ms=_now_ms()))

        threading.Thread(target=run, name="plugin-job-" + stream_id, daemon=True).start()
        return {"ok": True, "stream_id": stream_id}
