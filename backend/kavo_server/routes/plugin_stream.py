"""The plug-ins' live event stream and their controls.

GET plugin_stream/stream?thread_id=<id> streams the events plug-in jobs publish on the bus
channel "plugin_stream" (test hosts publish with POST test/publish/plugin_stream), after a first
"plugin_stream_connected" event. No plug-in here ties its events to a thread, so every id
("__all__" included) gets them all. Each event names its kind in "event".

POST plugin_stream/control carries a user's action on a job's control; the job's answer is a
"control_ack" event on the stream echoing "control_id", "value" and "event_id". Plug-in code
never runs in the stand-in, so every control is acknowledged as "applied".

Test hosts start a simulated job with POST test/plugin_stream/job {"plugin_id", "stream_id",
"steps", "interval_ms"}: "open" (with a slider control and a metric schema), then "steps"
events with metrics and progress, then "close".
"""

from __future__ import annotations

import threading
import time

from ..server import HttpError

CHANNEL = "plugin_stream"
MAX_SIMULATED_STEPS = 10000


def _now_ms() -> int:
    return int(time.time() * 1000)


def register(app):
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
               "data": {"status": "applied", "control_id": body["control_id"], "value": value,
                        "event_id": body["event_id"]}}
        for key in ("plugin_id", "thread_id"):
            if isinstance(body.get(key), str):
                ack[key] = body[key]
        app.bus.publish(CHANNEL, ack)
        return {"ok": True}

    if not app.config.test_host:
        return

    @app.post("test/plugin_stream/job")
    def simulated_job(req):
        body = req.json_object()
        plugin_id = body.get("plugin_id") if isinstance(body.get("plugin_id"), str) else "simulated"
        stream_id = body.get("stream_id") if isinstance(body.get("stream_id"), str) else "job-%d" % _now_ms()
        steps = body.get("steps") if isinstance(body.get("steps"), int) else 5
        steps = max(0, min(MAX_SIMULATED_STEPS, steps))
        interval = body.get("interval_ms") if isinstance(body.get("interval_ms"), (int, float)) else 50
        interval = max(0.0, min(5000.0, float(interval))) / 1000.0

        def run():
            base = {"stream_id": stream_id, "plugin_id": plugin_id}
            app.bus.publish(CHANNEL, dict(base, event="open", title="Simulated job", timestamp_ms=_now_ms(),
                                          message="Started (simulated: no plug-in code runs here)",
                                          metadata={"capabilities": {"pause": False},
                                                    "controls": [{"id": "speed", "type": "slider", "label": "Speed",
                                                                  "min": 0, "max": 10, "step": 1, "default": 5}],
                                                    "metric_schema": [{"key": "rate", "label": "Rate",
                                                                       "unit": "/s"}]}))
            for step in range(steps):
                time.sleep(interval)
                app.bus.publish(CHANNEL, dict(base, event="metrics", timestamp_ms=_now_ms(),
                                              data={"metrics": {"rate": float(step % 7)},
                                                    "progress_pct": round(100.0 * (step + 1) / steps, 1)}))
            time.sleep(interval)
            app.bus.publish(CHANNEL, dict(base, event="close", message="Done", timestamp_ms=_now_ms()))

        threading.Thread(target=run, name="plugin-job-" + stream_id, daemon=True).start()
        return {"ok": True, "stream_id": stream_id}
