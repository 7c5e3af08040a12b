"""A message's time follows the zone the backend runs in: its moment is kept, not only its text."""

from datetime import datetime
import unittest

from .helpers import BackendProcess, wait_until

# Fixed offsets (POSIX zones, no daylight saving): six hours apart whatever the date.
EAST = "KAVOEAST-2"
WEST = "KAVOWEST+4"


def minutes_of(shown: str) -> int:
    moment = datetime.strptime(shown, "%I:%M %p")
    return moment.hour * 60 + moment.minute


class MessageTimesTest(unittest.TestCase):
    def start(self, zone, home=None, token=None):
        backend = BackendProcess(home=home, token=token, env={"TZ": zone}).start()
        self.addCleanup(backend.cleanup)
        return backend

    def history(self, backend, thread_id):
        status, rows, _ = backend.request("GET", "/chat/messages?thread_id=" + thread_id)
        self.assertEqual(status, 200)
        return rows

    def test_a_start_in_another_zone_shows_the_times_of_that_zone(self):
        east = self.start(EAST)
        status, _, _ = east.request("POST", "/send", body={"text": "Guten Morgen", "thread_id": "t-travel"})
        self.assertEqual(status, 200)
        wait_until(lambda: len(self.history(east, "t-travel")) == 2)
        before = [row["timestamp"] for row in self.history(east, "t-travel")]
        east.stop()

        west = self.start(WEST, home=str(east.home), token=east.token)
        after = [row["timestamp"] for row in self.history(west, "t-travel")]
        self.assertEqual(len(after), 2)
        for shown_east, shown_west in zip(before, after):
            self.assertEqual((minutes_of(shown_east) - 6 * 60) % (24 * 60), minutes_of(shown_west),
                             (shown_east, shown_west))
        # The export says the same times as the bubbles.
        status, exported, _ = west.request("GET", "/conversations/t-travel/export")
        self.assertEqual(status, 200)
        self.assertEqual([m["timestamp"] for m in exported["messages"]], after)


if __name__ == "__main__":
    unittest.main()
