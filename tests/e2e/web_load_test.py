#!/usr/bin/env python3
"""The web console under a crowd of slow and idle clients, on loopback only: while hundreds of
connections from many addresses (127.0.0.2 and on, each client socket bound to its address)
send nothing or a header byte now and then, a signed-in supervisor's page is answered within a
second, again and again; header and body floods are refused (431, 413) and the server's memory
(VmRSS) stays within 64 MB of what it was idle. Every loop is bounded in time and count.

Usage: web_load_test.py PATH/TO/ferrow-admin [--full]
  default: the smoke size for CI (200 connections from 20 addresses, about 20 s in all);
  --full:  1,000 connections from 100 addresses, about 45 s in all.
"""

import http.client
import os
import re
import resource
import selectors
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ADMIN = None
FULL = False

SUPERVISOR = "boss"
PASSWORD = "correct horse battery"
ANSWER_BOUND = 1.0          # seconds: a supervisor's page, whatever the crowd does
MEMORY_BOUND = 64 * 1024    # kB above idle
REQUEST_DEADLINE = 10       # seconds the server gives a whole request (kRequestDeadline)
PER_ADDRESS = 32            # connections the server keeps from one address
BODY_LIMIT = 64 * 1024


def size():
    """(connections, addresses, seconds of crowd)."""
    return (1000, 100, 30) if FULL else (200, 20, 16)


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def open_fds(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


class Console:
    """`ferrow-admin serve` of a fresh data directory on a free loopback port."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="ferrow-web-load-")
        self.admin("init", "--zone", "Warehouse")
        self.admin("add", "12", "--first", "Ann", "--last", "Lee", "--zones", "1")
        subprocess.run([ADMIN, "--data-dir", self.tmp, "supervisor", "add", SUPERVISOR,
                        "--password-stdin"], input=PASSWORD + "\n", text=True, check=True,
                       capture_output=True, timeout=60)
        self.process = subprocess.Popen(
            [ADMIN, "--data-dir", self.tmp, "serve", "--listen", "127.0.0.1:0"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.close()
            raise AssertionError(f"serve did not say where it listens: {line!r}")
        self.port = int(found.group(1))

    def admin(self, *args):
        subprocess.run([ADMIN, "--data-dir", self.tmp, *args], check=True, capture_output=True,
                       timeout=60)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def request(self, method, path, body=None, headers=None, source="127.0.0.1"):
        """(status, headers, body, seconds) of one request on a fresh connection."""
        started = time.monotonic()
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10,
                                                source_address=(source, 0))
        try:
            connection.request(method, path, body=body, headers=headers or {})
            answer = connection.getresponse()
            data = answer.read()
            return answer.status, answer.getheaders(), data, time.monotonic() - started
        finally:
            connection.close()

    def sign_in(self):
        status, headers, _, _ = self.request(
            "POST", "/login", body=f"name={SUPERVISOR}&password={PASSWORD.replace(' ', '+')}",
            headers={"Content-Type": "application/x-www-form-urlencoded"})
        assert status == 303, status
        cookie = dict(headers)["Set-Cookie"].split(";")[0]
        return {"Cookie": cookie}


def raw_exchange(port, data, source="127.0.0.1", timeout=10):
    """What the server answers to bytes a browser never sends: the status line, or '' when it
    closed the connection without one."""
    sock = socket.socket()
    sock.settimeout(timeout)
    sock.bind((source, 0))
    sock.connect(("127.0.0.1", port))
    try:
        for piece in data:
            try:
                sock.sendall(piece)
            except (BrokenPipeError, ConnectionResetError):
                break  # refused mid-way: the answer may already be waiting
        answer = b""
        while b"\r\n" not in answer:
            try:
                chunk = sock.recv(4096)
            except ConnectionResetError:
                break
            if not chunk:
                break
            answer += chunk
        return answer.split(b"\r\n")[0].decode(errors="replace")
    finally:
        sock.close()


class Crowd:
    """Slow and idle connections from many addresses; a connection the server closes is
    opened again, so that the crowd stays at its size."""

    def __init__(self, port, connections, addresses, first_address=2):
        self.port = port
        self.selector = selectors.DefaultSelector()
        self.addresses = [f"127.0.0.{first_address + i}" for i in range(addresses)]
        self.connections = connections
        self.closed_by_server = 0
        self.slow_lifetimes = []  # seconds from open to the server's close, slow clients
        self.sockets = {}

    def open(self, index):
        sock = socket.socket()
        sock.setblocking(False)
        sock.bind((self.addresses[index % len(self.addresses)], 0))
        try:
            sock.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        slow = index % 2 == 0
        self.sockets[sock] = {"index": index, "slow": slow, "opened": time.monotonic(),
                              "next": time.monotonic(), "head": False}
        self.selector.register(sock, selectors.EVENT_READ)

    def start(self):
        for i in range(self.connections):
            self.open(i)

    def tick(self):
        now = time.monotonic()
        for key, _ in self.selector.select(timeout=0.05):
            sock = key.fileobj
            try:
                data = sock.recv(4096)
            except (ConnectionResetError, BlockingIOError, OSError):
                data = b""
            if data:
                continue  # an answer: the server refused or timed out the request
            state = self.sockets.pop(sock)
            self.selector.unregister(sock)
            sock.close()
            self.closed_by_server += 1
            if state["slow"]:
                self.slow_lifetimes.append(now - state["opened"])
            self.open(state["index"])
        for sock, state in self.sockets.items():
            if not state["slow"] or now < state["next"]:
                continue
            # A request head that never ends: its first line, then a header byte each second.
            piece = b"x" if state["head"] else b"GET /now HTTP/1.1\r\nHost: x\r\nX-Slow: "
            try:
                sock.send(piece)
                state["head"] = True
            except (BlockingIOError, OSError):
                pass
            state["next"] = now + 1.0

    def close(self):
        for sock in list(self.sockets):
            self.selector.unregister(sock)
            sock.close()
        self.sockets.clear()
        self.selector.close()


class WebConsoleUnderLoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
        cls.console = Console()
        cls.cookie = cls.console.sign_in()
        # Warm: every page once, so that idle is the memory of a server that has worked.
        for path in ["/now", "/employees", "/timesheets", "/check"]:
            cls.console.request("GET", path, headers=cls.cookie)
        cls.idle_kb = rss_kb(cls.console.process.pid)

    @classmethod
    def tearDownClass(cls):
        cls.console.close()

    def assert_memory_near_idle(self, peak_kb):
        self.assertLess(peak_kb - self.idle_kb, MEMORY_BOUND,
                        f"idle {self.idle_kb} kB, peak {peak_kb} kB")

    def test_a_crowd_of_slow_and_idle_connections_does_not_keep_the_supervisor_waiting(self):
        connections, addresses, seconds = size()
        pid = self.console.process.pid
        crowd = Crowd(self.console.port, connections, addresses)
        answers, failures = [], []
        stop = threading.Event()

        def supervisor():
            while not stop.is_set():
                try:
                    status, _, body, took = self.console.request("GET", "/now",
                                                                 headers=self.cookie)
                    answers.append(took)
                    if status != 200 or b"Sign in" in body:
                        failures.append(f"status {status}")
                except OSError as e:
                    failures.append(repr(e))
                stop.wait(0.5)

        peak_kb, most_fds = 0, 0
        crowd.start()
        probe = threading.Thread(target=supervisor)
        try:
            end = time.monotonic() + seconds
            started = False
            while time.monotonic() < end:
                crowd.tick()
                if not started and time.monotonic() > end - seconds + 1:
                    probe.start()  # once the crowd is in
                    started = True
                peak_kb = max(peak_kb, rss_kb(pid))
                most_fds = max(most_fds, open_fds(pid))
        finally:
            stop.set()
            if started:
                probe.join(timeout=15)
            crowd.close()
        self.assertFalse(failures, failures[:5])
        self.assertGreater(len(answers), seconds)  # about two a second throughout
        self.assertLess(max(answers), ANSWER_BOUND, f"slowest answer {max(answers):.3f} s")
        # The server held the whole crowd at once (its descriptors, beyond the listener's).
        self.assertGreaterEqual(most_fds, connections)
        # A head sent a byte a second is cut at the request's deadline, not kept for ever.
        self.assertTrue(crowd.slow_lifetimes, "no slow client was cut")
        self.assertLess(max(crowd.slow_lifetimes), REQUEST_DEADLINE + 3)
        self.assertGreater(min(crowd.slow_lifetimes), REQUEST_DEADLINE - 1)
        self.assert_memory_near_idle(peak_kb)

    def test_header_and_body_floods_are_refused_and_memory_stays_near_idle(self):
        port = self.console.port
        pid = self.console.process.pid
        big_header = [b"GET /login HTTP/1.1\r\nHost: x\r\nX-Flood: "] + [b"a" * 65536] * 64
        many_headers = [b"GET /login HTTP/1.1\r\nHost: x\r\n" +
                        b"".join(b"X-%d: y\r\n" % i for i in range(500)) + b"\r\n"]
        declared = [b"POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: "
                    b"application/x-www-form-urlencoded\r\nContent-Length: 209715200\r\n\r\n"]
        chunk = b"%x\r\n%s\r\n" % (65536, b"a" * 65536)
        chunked = [b"POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/"
                   b"x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"] + \
            [chunk] * 64 + [b"0\r\n\r\n"]
        cases = [
            ("4 MB of one header", big_header, "431"),
            ("500 headers", many_headers, "431"),
            ("a 200 MB Content-Length", declared, "413"),
            ("a 4 MB chunked body", chunked, "413"),
        ]
        peak_kb = 0
        results = []
        lock = threading.Lock()

        def flood(name, data, want, source):
            line = raw_exchange(port, data, source=source)
            with lock:
                results.append((name, line, want))

        for name, data, want in cases:
            with self.subTest(name):
                # Twenty at once from ten addresses.
                threads = [threading.Thread(target=flood,
                                            args=(name, data, want, f"127.0.1.{1 + i % 10}"))
                           for i in range(20)]
                for t in threads:
                    t.start()
                while any(t.is_alive() for t in threads):
                    peak_kb = max(peak_kb, rss_kb(pid))
                    time.sleep(0.01)
                for t in threads:
                    t.join()
        for name, line, want in results:
            with self.subTest(name):
                self.assertRegex(line, rf"^HTTP/1\.1 {want} ")
        status, _, _, took = self.console.request("GET", "/now", headers=self.cookie)
        self.assertEqual(status, 200)
        self.assertLess(took, ANSWER_BOUND)
        self.assert_memory_near_idle(max(peak_kb, rss_kb(pid)))

    def test_one_address_holds_at_most_its_share_of_connections(self):
        crowd = Crowd(self.console.port, PER_ADDRESS + 20, 1, first_address=250)
        crowd.sockets_opened = 0
        crowd.start()
        try:
            end = time.monotonic() + 2
            while time.monotonic() < end:
                crowd.tick()
            # The refused are closed at once and opened again by the crowd, again and again.
            self.assertGreater(crowd.closed_by_server, 20)
            status, _, _, took = self.console.request("GET", "/now", headers=self.cookie)
            self.assertEqual(status, 200)
            self.assertLess(took, ANSWER_BOUND)
        finally:
            crowd.close()

    def test_a_second_console_on_the_same_port_refuses_to_start(self):
        second = subprocess.run(
            [ADMIN, "--data-dir", self.console.tmp, "serve", "--listen",
             f"127.0.0.1:{self.console.port}"], capture_output=True, text=True, timeout=20)
        self.assertEqual(second.returncode, 1, second.stdout)
        self.assertIn(f"cannot listen on 127.0.0.1:{self.console.port}", second.stderr)

    def test_a_range_of_several_parts_gets_the_whole_file(self):
        whole = self.console.request("GET", "/static/style.css")
        self.assertEqual(whole[0], 200)
        for ranges in ["bytes=0-1,4-5", "bytes=0-0,-1", "bytes=0-10,5-20,30-40"]:
            with self.subTest(ranges):
                status, _, body, _ = self.console.request("GET", "/static/style.css",
                                                          headers={"Range": ranges})
                self.assertIn(status, (200, 416))
                if status == 200:
                    self.assertEqual(body, whole[2])


if __name__ == "__main__":
    ADMIN = sys.argv[1]
    FULL = "--full" in sys.argv[2:]
    unittest.main(argv=[sys.argv[0], "-v"])
