"""POST/GET preview/web_video against a real process: accepted links are stored and announced."""

import unittest

from kavo_server.routes.previews import video_platform

from .helpers import BackendProcess, SSEReader


class VideoPlatformTest(unittest.TestCase):
    def test_rule_set(self):
        cases = {
            "https://youtu.be/abcdefg": "youtube",
            "HTTPS://WWW.YouTube.com/watch?v=abcdefg": "youtube",
            "https://player.vimeo.com/video/45678901": "vimeo",
            "https://kick.com/?clip=5": "kick",
            "https://rumble.com/v1-clip": "rumble",
            "https://twitch.tv/": None,
            "https://www.kick.com": None,
            "https://gaming.youtube.com/watch?v=abcdefg": None,
            "ftp://youtu.be/abcdefg": None,
            "https://user:pw@youtu.be/abcdefg": None,
            "https://example.com/watch?v=abcdefg": None,
            "http://[::1": None,
        }
        for url, platform in cases.items():
            self.assertEqual(video_platform(url), platform, url)


class PreviewRouteTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def test_accepted_link_is_stored_and_published(self):
        stream = SSEReader(self.backend.port, "/test/events/display_requests", self.backend.token)
        self.addCleanup(stream.close)
        self.assertEqual(stream.next_event()["type"], "subscribed")

        body = {"url": "https://youtu.be/abcdefg", "thread_id": "t1", "title": "Launch trailer"}
        status, reply, _ = self.backend.request("POST", "/preview/web_video", body)
        self.assertEqual(status, 200)
        self.assertEqual((reply["preview"]["platform"], reply["preview"]["title"]), ("youtube", "Launch trailer"))

        event = stream.next_event()
        self.assertEqual((event["type"], event["kind"], event["url"], event["thread_id"]),
                         ("display_request", "video", "https://youtu.be/abcdefg", "t1"))

        self.backend.request("POST", "/preview/web_video", {"url": "https://vimeo.com/45678901", "thread_id": "t2"})
        status, reply, _ = self.backend.request("GET", "/preview/web_video?thread_id=t1")
        self.assertEqual(status, 200)
        self.assertEqual([(p["url"], p["title"]) for p in reply["previews"]],
                         [("https://youtu.be/abcdefg", "Launch trailer")])
        _, reply, _ = self.backend.request("GET", "/preview/web_video")
        self.assertEqual([p["platform"] for p in reply["previews"]], ["youtube", "vimeo"])
        self.assertIsNone(reply["previews"][1]["title"])

    def test_other_links_are_refused_and_not_stored(self):
        status, _, _ = self.backend.request("POST", "/preview/web_video",
                                            {"url": "https://example.com/video", "thread_id": "t1"})
        self.assertEqual(status, 422)
        for body in ({}, {"url": "", "thread_id": "t1"}, {"url": 5, "thread_id": "t1"},
                     {"url": "https://youtu.be/abcdefg"}, {"url": "https://youtu.be/abcdefg", "thread_id": 3},
                     {"url": "https://youtu.be/abcdefg", "thread_id": "t", "title": 7}, ["url"]):
            status, _, _ = self.backend.request("POST", "/preview/web_video", body)
            self.assertEqual(status, 400, body)
        _, reply, _ = self.backend.request("GET", "/preview/web_video")
        self.assertEqual(reply["previews"], [])

    def test_token_is_required(self):
        status, _, _ = self.backend.request("POST", "/preview/web_video",
                                            {"url": "https://youtu.be/abcdefg", "thread_id": "t1"}, token=None)
        self.assertEqual(status, 403)


if __name__ == "__main__":
    unittest.main()
