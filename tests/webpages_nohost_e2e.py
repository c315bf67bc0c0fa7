#!/usr/bin/python3
"""The station's pages in a real browser (headless Chromium through its driver) with no control host
on this computer: every control's box says that the control host is needed and how to start it, and
the login says the same instead of doing nothing, and keeps no password. The pages come from a plain file server.
usage: webpages_nohost_e2e.py PAGES_FOLDER"""
import functools
import http.server
import os
import shutil
import socket
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def unused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main(pages):
    home = tempfile.mkdtemp(prefix="webpages-nohost-")
    handler = functools.partial(Quiet, directory=pages)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = "http://127.0.0.1:%d" % server.server_address[1]
    ctl_port = unused_port()  # nothing listens there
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
        cases = [(page, lang, words) for page in ("live.htm", "playback.htm", "logs.htm")
                 for lang, words in (("enu", "need the control host"), ("chs", "需要本机的控件主机"))]
        for page, lang, words in cases:
            where = "%s (%s)" % (page, lang)
            driver.get("%s/%s?ctlport=%d&lang=%s" % (origin, page, ctl_port, lang))
            wait.until(lambda d: d.execute_script("return document.readyState === 'complete'"))
            boxes = driver.find_elements(By.CSS_SELECTOR, "[data-error]")
            assert boxes, "%s: no control box tells of the missing host" % where
            for box in boxes:
                notice = wait.until(lambda d: box.find_element(By.CLASS_NAME, "tavo-nohost"))
                text = notice.text
                assert notice.is_displayed(), "%s: the notice is hidden" % where
                for part in (words, "ctrlhost serve", "--allow " + origin, str(ctl_port)):
                    assert part in text, "%s: %r lacks %r" % (where, text, part)
            driver.find_element(By.ID, "devpassword").send_keys("typed")
            driver.find_element(By.ID, "devlogin").click()
            assert driver.find_element(By.ID, "devpassword").get_attribute("value") == "", \
                "%s: the password stayed" % where
            body = driver.find_element(By.TAG_NAME, "body")
            assert body.get_attribute("data-login") == "nohost", "%s: the login went on" % where
            assert words in driver.find_element(By.ID, "status").text, "%s: the login says nothing" % where
        print("webpages_nohost_e2e: every page tells that the control host is needed")
    finally:
        if driver:
            driver.quit()
        server.shutdown()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])
