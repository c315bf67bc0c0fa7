#!/usr/bin/python3
"""A real browser (headless Chromium through its driver) against web-run: "/" leads to the login
page, a wrong password is refused, the demo account logs in, and the session page shows its user.
usage: web_browser_e2e.py WEB_RUN"""
import re
import shutil
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ready
from selenium.webdriver.support.ui import WebDriverWait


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

        driver.get(base + "/")
        wait.until(ready.presence_of_element_located((By.ID, "login")))
        assert driver.current_url == base + "/index.asp", driver.current_url

        def log_in(user, password):
            driver.find_element(By.ID, "user").send_keys(user)
            driver.find_element(By.ID, "password").send_keys(password)
            driver.find_element(By.ID, "login").click()
            return wait.until(ready.presence_of_element_located((By.ID, "result"))).text

        def session_user():
            driver.find_element(By.ID, "session").click()
            return wait.until(ready.presence_of_element_located((By.ID, "info"))).text

        assert log_in("admin", "wrong") == "40", "a wrong password must be refused"
        info = session_user()
        assert not info.startswith("admin"), info
        driver.get(base + "/index.asp")
        assert log_in("admin", "12345") == "0", "the demo account must log in"
        info = session_user()
        assert info.split()[0] == "admin", info
        assert "12345" not in driver.page_source, "the password must not come back"
        print("browser: redirect, refusal, login and session page OK (%s)" % info)
        return 0
    finally:
        if driver is not None:
            driver.quit()
        server.terminate()
        server.wait(timeout=30)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
