#!/usr/bin/python3
"""The station's page scripts in a real browser (headless Chromium through its driver) against a
stand-in control host that answers as told: a refused login says why in the page's words and keeps
no password, a refused PTZ command, live view, record search and log search say why (a deleted account in both
languages; the refusal leaves the status line once an action goes through), the search fields
name the field whose input is wrong (and the name goes once the search is corrected),
a time on the bar that cannot be played is named as chosen and the bar goes back to what it showed,
and Back or Forward to a page whose controls were destroyed makes them again. The pages come from a
plain file server.
usage: webpages_script_e2e.py PAGES_FOLDER"""
import functools
import http.server
import shutil
import sys
import tempfile
import threading
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


MEMBERS = ["Login", "GetError", "PTZCtrlStart", "PTZCtrlStop", "StartRealPlay", "StopRealPlay",
           "StartRealPlayAll", "GetCurrentWndNumber", "ShowFarconf", "SearchRecordFile", "SetSearchRecFile",
           "GetChannelName", "SearchRemoteLogInfo", "SaveLogFile", "SetLanguageType", "SetPlayBackTime",
           "PlayBackStart", "DownloadByFile", "GetDownloadPos", "GetPlayBackTime"]


class Host:
    """What the control host answers: `answers` maps a member to its encoded result ("i:0" when not
    told); `creates` counts the controls made, `calls` lists the members called."""

    def __init__(self):
        self.lock = threading.Lock()
        self.answers = {}
        self.creates = 0
        self.calls = []
        self.log = []  # (control, member, arguments as the page encoded them)
        self.destroyed = set()


def host_handler(host):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def answer(self, status, text):
            body = text.encode()
            self.send_response(status)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            self.answer(404 if self.path.startswith("/frame") else 200, "")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            lines = self.rfile.read(length).decode().split("\n")
            path = urllib.parse.urlparse(self.path).path
            with host.lock:
                if path == "/create":
                    host.creates += 1
                    control = "c%d" % host.creates
                    self.answer(200, "\n".join([control] + ["m:" + m for m in MEMBERS] + ["p:lLanguageType"]))
                    return
                if path == "/destroy":
                    host.destroyed.add(lines[0])
                    self.answer(200, "")
                    return
                if path == "/call":
                    if lines[0] in host.destroyed:
                        self.answer(404, "no such control")
                        return
                    host.calls.append(lines[2])
                    host.log.append((lines[0], lines[2], lines[3:]))
                    self.answer(200, host.answers.get(lines[2], "i:0") if lines[1] == "call" else "e:")
                    return
            self.answer(200, "")

    return Handler


def main(pages):
    home = tempfile.mkdtemp(prefix="webpages-script-")
    files = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=pages))
    host = Host()
    control_host = http.server.ThreadingHTTPServer(("127.0.0.1", 0), host_handler(host))
    for server in (files, control_host):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = "http://127.0.0.1:%d" % files.server_address[1]
    query = "?ctlport=%d&lang=enu" % control_host.server_address[1]
    driver = None
    try:
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + home + "/chromium"):
            options.add_argument(flag)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        wait = WebDriverWait(driver, 30)

        def load(page):
            driver.get(origin + "/" + page + query)
            wait.until(lambda d: d.execute_script("return document.readyState === 'complete'"))

        def status():
            return driver.find_element(By.ID, "status").text

        # A refused login names the reason from the page's table and keeps no password.
        load("live.htm")
        host.answers.update({"Login": "i:-1", "GetError": "i:91"})
        driver.find_element(By.ID, "devpassword").send_keys("typed")
        driver.find_element(By.ID, "devlogin").click()
        assert "Login failed (the station refused, error 91)" in status(), status()
        assert driver.find_element(By.ID, "devpassword").get_attribute("value") == "", "the password stayed"

        # A PTZ command refused for want of the right says so.
        host.answers.update({"PTZCtrlStart": "b:0", "GetError": "i:4"})
        driver.execute_script("document.querySelector('.ptz[data-cmd=\"21\"]').onmousedown()")
        wait.until(lambda d: "PTZ control failed (no right, error 4)" in status())
        # Later actions that go through take the refusal off the status line; the login's line is back.
        host.answers.update({"PTZCtrlStart": "b:1"})
        driver.execute_script("document.querySelector('.ptz[data-cmd=\"21\"]').onmousedown()")
        assert status() == "Login failed (the station refused, error 91)", status()
        host.answers.update({"StartRealPlay": "b:0", "GetError": "i:3"})
        driver.find_element(By.ID, "play").click()
        wait.until(lambda d: "Live view failed (no such channel, error 3)" in status())
        host.answers.update({"StartRealPlay": "b:1"})
        driver.find_element(By.ID, "play").click()
        assert status() == "Login failed (the station refused, error 91)", status()
        # The session's account was deleted: the page says the account is gone, in both languages.
        host.answers.update({"StartRealPlay": "b:0", "GetError": "i:39"})
        driver.find_element(By.ID, "play").click()
        wait.until(lambda d: "Live view failed (the account no longer exists, error 39)" in status())
        driver.get(origin + "/live.htm?ctlport=%d" % control_host.server_address[1])
        wait.until(lambda d: d.execute_script("return document.readyState === 'complete'"))
        driver.find_element(By.ID, "play").click()
        wait.until(lambda d: "预览失败（该用户已不存在, 错误 39）" in status())

        # The search fields: wrong input names the field; nothing is searched.
        load("playback.htm")
        before = len(host.calls)
        for field, text, words in (("channel", "0", "Channel is not valid"),
                                   ("day", "2026-02-30", "Day is not valid")):
            driver.execute_script("document.getElementById('channel').value = '1';"
                                  "document.getElementById('day').value = '2026-01-31';"
                                  "document.getElementById(arguments[0]).value = arguments[1];", field, text)
            driver.find_element(By.ID, "search").click()
            assert words in status(), "%s: %r" % (field, status())
        # A search the station does not answer (the session's account was deleted) says why and shows
        # no count, in both languages; "null" is an answer that found nothing.
        host.answers.update({"SearchRecordFile": "s:", "GetError": "i:39"})
        for lang, said in (("enu", "Search failed (the account no longer exists, error 39)"),
                           ("chs", "搜索失败（该用户已不存在, 错误 39）")):
            driver.get(origin + "/playback.htm" + query.replace("lang=enu", "lang=" + lang))
            wait.until(lambda d: d.execute_script("return document.readyState === 'complete'"))
            driver.execute_script("document.getElementById('day').value = '2026-01-31';")
            driver.find_element(By.ID, "search").click()
            assert status() == said and driver.find_element(By.ID, "found").text == "", \
                "%s: %r, found %r" % (lang, status(), driver.find_element(By.ID, "found").text)
        load("playback.htm")
        # A time chosen on the bar that cannot be played is named as chosen, and the bar goes back to
        # the time it showed, so that clicks at one place choose one time and do not go further out.
        host.answers.update({"SearchRecordFile": "s:null", "GetPlayBackTime": "s:2026-01-31%2011%3A59%3A59",
                             "PlayBackStart": "b:0", "GetError": "i:35"})
        driver.execute_script("document.getElementById('channel').value = '1';"
                              "document.getElementById('day').value = '2026-01-31';")
        driver.find_element(By.ID, "search").click()
        assert driver.find_element(By.ID, "found").text == "0", "an answer without files is not 0 files"
        bar = driver.execute_script("return Timora1.getAttribute('data-control')")
        for chosen in ("2026-01-31  13:00:00", "2026-01-31  13:30:00"):
            with host.lock:
                before = len(host.log)
            driver.execute_script("Timora1_GetMovePlaybackTime(arguments[0])", chosen)
            named = "Playback from 2026-01-31 %s could not start (nothing recorded then" % chosen.split()[1]
            wait.until(lambda d: named in status())

            def bar_back(d):
                with host.lock:
                    return any(c == bar and m == "SetPlayBackTime" and
                               [urllib.parse.unquote(a[2:]) for a in args if a] == ["2026-01-31 11:59:59"]
                               for c, m, args in host.log[before:])
            wait.until(bar_back, "the bar stays at the refused time %s" % chosen)
        load("logs.htm")
        driver.execute_script("document.getElementById('to').value = '2026-01-31 25:00:00'")
        driver.find_element(By.ID, "search").click()
        assert "To is not valid" in status(), status()
        assert "SearchRecordFile" not in host.calls[before:] and "SearchRemoteLogInfo" not in host.calls[before:]
        # The corrected search goes through, and the error of the one before leaves the status line.
        driver.execute_script("document.getElementById('from').value = '2026-01-31 00:00:00';"
                              "document.getElementById('to').value = '2026-01-31 23:00:00'")
        driver.find_element(By.ID, "search").click()
        wait.until(lambda d: "SearchRemoteLogInfo" in host.calls[before:])
        assert "not valid" not in status(), status()
        # A log search refused for want of the right says so, as playback and PTZ do.
        host.answers.update({"SearchRemoteLogInfo": "i:-1", "GetError": "i:4"})
        driver.execute_script("document.getElementById('from').value = '2026-01-31 00:00:00';"
                              "document.getElementById('to').value = '2026-01-31 23:59:59'")
        driver.find_element(By.ID, "search").click()
        found = driver.find_element(By.ID, "found").text
        assert found == "Search failed (no right, error 4)", found

        # Back to a page whose controls were destroyed when it was left: they are made again.
        load("live.htm")
        made = host.creates
        driver.find_element(By.CSS_SELECTOR, "a.nav[href^='/logs.htm']").click()
        wait.until(lambda d: host.creates > made)
        made = host.creates
        driver.back()
        wait.until(lambda d: host.creates > made and d.execute_script("return document.readyState === 'complete'"))
        host.answers["GetCurrentWndNumber"] = "i:0"
        assert driver.execute_script("return Livara1.GetCurrentWndNumber()") == 0
        print("webpages_script_e2e: refusals say why, fields are named, Back makes the controls again")
    finally:
        if driver:
            driver.quit()
        files.shutdown()
        control_host.shutdown()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])
