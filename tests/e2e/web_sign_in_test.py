#!/usr/bin/env python3
"""Sign-in limits and sessions of the real web console, on loopback only: wrong passwords sent
all at once, from one address and from many, get at most five checks a minute for a name and
for an address; a session ends when its supervisor is given a new password or removed and
added anew, whether or not it was used in between.

Usage: web_sign_in_test.py PATH/TO/ferrow-admin
"""

import http.client
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse

ADMIN = None
ATTEMPTS = 5  # a minute, per name and per address
SUPERVISORS = {"ann": "ann's password", "bob": "bob's password", "cy": "cy's password",
               "dee": "dee's password", "eve": "eve's password"}


class SignIn(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="ferrow-web-sign-in-")
        cls.admin("init", "--zone", "Warehouse")
        for name, password in SUPERVISORS.items():
            cls.admin("supervisor", "add", name, "--password-stdin", input=password + "\n")
        cls.server = subprocess.Popen(
            [ADMIN, "--data-dir", cls.dir, "serve", "--listen", "127.0.0.1:0"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", cls.server.stdout.readline())
        if not found:
            cls.tearDownClass()
            raise AssertionError("serve did not say where it listens")
        cls.port = int(found.group(1))

    @classmethod
    def tearDownClass(cls):
        if cls.server.poll() is None:
            cls.server.terminate()
            cls.server.wait(timeout=10)
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def admin(cls, *args, input=None):
        result = subprocess.run([ADMIN, "--data-dir", cls.dir, *args], input=input, text=True,
                                capture_output=True, timeout=60)
        assert result.returncode == 0, result.stderr
        return result.stdout

    def request(self, method, path, body=None, headers=None, source="127.0.0.1"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20,
                                                source_address=(source, 0))
        try:
            connection.request(method, path, body=body, headers=headers or {})
            answer = connection.getresponse()
            answer.read()
            return answer.status, dict(answer.getheaders())
        finally:
            connection.close()

    def sign_in(self, name, password, source="127.0.0.1"):
        body = urllib.parse.urlencode({"name": name, "password": password})
        return self.request("POST", "/login", body=body, source=source,
                            headers={"Content-Type": "application/x-www-form-urlencoded"})

    def session(self, name):
        status, headers = self.sign_in(name, SUPERVISORS[name])
        self.assertEqual(status, 303)
        return {"Cookie": headers["Set-Cookie"].split(";")[0]}

    def signed_in(self, cookie):
        status, headers = self.request("GET", "/now", headers=cookie)
        return status == 200

    def test_forty_wrong_guesses_at_once_get_five_checks(self):
        cases = [
            ("one name from one address", lambda i: ("ann", "127.0.2.1")),
            ("one name from forty addresses", lambda i: ("bob", f"127.0.3.{i + 1}")),
            ("forty names from one address", lambda i: (f"guess{i}", "127.0.4.1")),
        ]
        for what, who in cases:
            with self.subTest(what):
                statuses = []
                lock = threading.Lock()
                start = threading.Barrier(40)

                def guess(i):
                    name, source = who(i)
                    start.wait()
                    try:
                        status, _ = self.sign_in(name, f"wrong guess {i}", source=source)
                    except ConnectionError:
                        status = "refused"  # beyond the connections one address may hold
                    with lock:
                        statuses.append(status)

                threads = [threading.Thread(target=guess, args=(i,)) for i in range(40)]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join()
                self.assertEqual(statuses.count(401), ATTEMPTS, statuses)
                self.assertEqual(len(statuses), 40)
                self.assertTrue(all(s in (401, 429, "refused") for s in statuses), statuses)

    def test_a_locked_name_leaves_the_others_free(self):
        for i in range(ATTEMPTS):
            self.assertEqual(self.sign_in("eve", "wrong", source=f"127.0.5.{i + 1}")[0], 401)
        self.assertEqual(self.sign_in("eve", SUPERVISORS["eve"], source="127.0.5.99")[0], 429)
        # Another name from an address that guessed: that address has one guess counted.
        self.assertEqual(self.sign_in("cy", SUPERVISORS["cy"], source="127.0.5.1")[0], 303)

    def test_a_session_ends_with_a_new_password_or_a_new_entry(self):
        def passwd(name):
            self.admin("supervisor", "passwd", name, "--password-stdin",
                       input=SUPERVISORS[name] + "\n")

        def remove_and_add(name):
            self.admin("supervisor", "remove", name)
            self.admin("supervisor", "add", name, "--password-stdin",
                       input=SUPERVISORS[name] + "\n")

        cases = [("passwd, the session used before", passwd, True),
                 ("passwd, the session unused since sign-in", passwd, False),
                 ("remove and add, the session used before", remove_and_add, True),
                 ("remove and add, the session unused since sign-in", remove_and_add, False)]
        for what, change, used in cases:
            with self.subTest(what):
                cookie = self.session("dee")
                other = self.session("cy")
                if used:
                    self.assertTrue(self.signed_in(cookie))
                change("dee")
                self.assertFalse(self.signed_in(cookie))
                self.assertTrue(self.signed_in(other))  # another supervisor's stays
                self.assertTrue(self.signed_in(self.session("dee")))  # and dee signs in anew


if __name__ == "__main__":
    ADMIN = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v"])
