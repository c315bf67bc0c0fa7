#!/usr/bin/python3
"""The web sessions of web-run in a real browser (headless Chromium through its driver): the login
gives the browser a new session cookie, "Log out" on a page ends the session, and while a script at
another address logs in over and over without logging out (more logins than the server has
sessions), each login of the browser gets and keeps a session.
usage: web_sessions_e2e.py WEB_RUN"""
import http.client
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ready
from selenium.webdriver.support.ui import WebDriverWait

SLOTS = 32  # the web server's sessions


class Script:
    """A client at 127.0.0.2 that logs in with the demo account and never logs out."""

    def __init__(self, port):
        self.port = port

    def ask(self, method, path, cookie=None, body=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30, source_address=("127.0.0.2", 0))
        headers = {"Cookie": cookie} if cookie else {}
        if body:
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        c.request(method, path, body=body, headers=headers)
        answer = c.getresponse()
        text = answer.read().decode("latin-1")
        given = answer.getheader("Set-Cookie")
        c.close()
        return text, given.split(";")[0] if given else None

    def log_in(self):
        _, cookie = self.ask("GET", "/index.asp")
        if not cookie:
            return False
        form = urllib.parse.urlencode({"user": "admin", "password": "12345"})
        text, _ = self.ask("POST", "/index.asp", cookie, form)
        return re.search(r"id='result'>0<", text) is not None


def main():
    web_run = sys.argv[1]
    server = subprocess.Popen([web_run, "--port", "0", "--bind", "127.0.0.1"], stdout=subprocess.PIPE, text=True)
    profile = tempfile.mkdtemp(prefix="tavo-chromium-")
    driver = None
    try:
        line = server.stdout.readline()
        port = int(re.search(r"listening on port (\d+)", line).group(1))
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + profile):
            options.add_argument(flag)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        wait = WebDriverWait(driver, 30)
        base = "http://127.0.0.1:%d" % port

        def session_cookie():
            return [c["value"] for c in driver.get_cookies() if c["name"] == "_vykwebSessionId"]

        def log_in():
            driver.get(base + "/index.asp")
            before = session_cookie()
            driver.find_element(By.ID, "user").send_keys("admin")
            driver.find_element(By.ID, "password").send_keys("12345")
            driver.find_element(By.ID, "login").click()
            result = wait.until(ready.presence_of_element_located((By.ID, "result"))).text
            return result, before, session_cookie()

        def session_user():
            driver.get(base + "/session.asp")
            return wait.until(ready.presence_of_element_located((By.ID, "info"))).text

        # The login renews the cookie: the one the browser had before names no session afterwards.
        result, before, after = log_in()
        assert result == "0", "the demo account must log in: %s" % result
        assert before and after and before != after, "the login kept the cookie %s" % before
        assert session_user().split()[0] == "admin", session_user()
        script = Script(port)
        stale = "_vykwebSessionId=" + before[0]
        text, _ = script.ask("GET", "/session.asp", stale)
        assert "<span id=\"info\">30</span>" in text, "the cookie from before the login still names the session"

        # "Log out" on a page ends the web session.
        driver.get(base + "/logs.htm")
        driver.find_element(By.CSS_SELECTOR, "a.nav[href^='/logout.asp']").click()
        wait.until(lambda d: d.current_url.startswith(base + "/index.asp"))
        info = session_user()  # a session the browser has not logged in with
        assert not info.startswith("admin"), "after \"Log out\" the session page shows %r" % info
        print("web sessions: the login renews the cookie, \"Log out\" ends the session")

        # A script at another address logs in again and again and keeps every session: the browser's
        # logins in between get a session each and keep it while the script goes on.
        tries, kept = 0, 0
        for round in range(4 * SLOTS):
            assert script.log_in(), "the script's login %d failed" % round
            if round >= SLOTS and round % 8 == 0:
                tries += 1
                result, _, _ = log_in()
                for _ in range(4):
                    assert script.log_in()
                kept += result == "0" and session_user().split()[0] == "admin"
        print("web sessions: %d of %d browser logins kept their session while the script held the table"
              % (kept, tries))
        assert kept == tries, "%d of %d browser logins kept their session" % (kept, tries)
        return 0
    finally:
        if driver is not None:
            driver.quit()
        server.terminate()
        server.wait(timeout=30)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
