#!/usr/bin/python3
"""A viewer's log page left open while the station restarts, in real browsers with the control host.
The viewer (preview only, no right to the log) logs in on the log page of one browser and is refused
the log search. The station (engine-run) restarts; the administrator logs in on the log page of
another browser on the same computer. The viewer's page, not logged in again by its user, searches
the log: it is refused for want of the right (its control logged in again as the viewer), never
answered with the administrator's session. The viewer leaves the page: the station logs the viewer
out, not the administrator.
usage: webclient_restart_e2e.py ENGINE_RUN WEB_RUN CTRLHOST MODULE_FOLDER DB_QUERY"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PID = os.getpid()
NET = "127.%d.%d" % (100 + PID % 100, (PID // 100) % 250 + 1)
STATION = NET + ".250"
PORT = 20000 + (PID % 8000) * 5
SERVE, CONFIG, WEB = PORT + 1, PORT + 2, PORT + 3
CLOCK = time.monotonic
ROW = ("insert into NVRUser(UserID,UserType,UserLock,cUserName,cPassword,IPAddr,macAddr0,macAddr1,macAddr2,"
       "macAddr3,macAddr4,macAddr5) values(%d,%d,0,'%s','%s',0,0,0,0,0,0,0)")
RIGHT = "insert into UserRight(UserID,RightType,NVRRight0,NVRRight1,NVRRight2,NVRRight3) values(%d,%d,%d,%d,0,0)"
# The administrator with every right; the viewer with the preview of every channel and no function
# right (the log search needs the right to manage the log; an account without a row of function rights
# would have the operator's usual ones).
USERS = [ROW % (0, 0, "admin", "80613"), ROW % (1, 1, "viewer", "pw")] + \
    [RIGHT % (0, t, -1, -1) for t in range(5)] + [RIGHT % (1, 0, -1, -1), RIGHT % (1, 4, 0, 0)]
REMOTE_LOGOUT = 0x71

# Ends what the scene started and removes its folder when the scene itself is gone, killed too: it
# reads the ids of the processes to end from its input until the scene's end closes it.
WATCHDOG = r"""
import os, shutil, signal, sys
home, pids = sys.argv[1], [int(line) for line in sys.stdin]
def tree(root):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    found, grew = {root}, True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in found and pid not in found:
                found.add(pid)
                grew = True
    return found & set(parents)
for pid in [p for root in pids for p in tree(root)]:
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass
shutil.rmtree(home, ignore_errors=True)
"""


def wait_count(log, pattern, count, seconds=120, process=None):
    """The matches of a pattern in a log once it holds `count` of them."""
    end = CLOCK() + seconds
    while CLOCK() < end:
        with open(log) as f:
            text = f.read()
        found = re.findall(pattern, text)
        if len(found) >= count:
            return found
        assert process is None or process.poll() is None, "the program ended:\n" + text[-3000:]
        time.sleep(0.1)
    raise AssertionError("fewer than %d of %r in %s" % (count, pattern, log))


def ended(*signals):
    def handler(number, frame):
        raise SystemExit("stopped by signal %d" % number)
    for s in signals:
        signal.signal(s, handler)


def main():
    engine_run, web_run, host, modules, db_query = sys.argv[1:6]
    ended(signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
    home = tempfile.mkdtemp(prefix="tavo-webrestart-")
    watchdog = subprocess.Popen([sys.executable, "-c", WATCHDOG, home], stdin=subprocess.PIPE, text=True,
                                start_new_session=True)
    env = dict(os.environ, HOME=home, TAVO_HOME=home + "/client", TAVO_BACKEND="headless")
    os.makedirs(home + "/client/c")
    os.makedirs(home + "/station")
    with open(home + "/client/drives.conf", "w") as f:
        f.write("C: %s/client/c capacity=2048 alloc=thin\n" % home)
    procs, drivers = [], []
    station = [None, 0]  # the running engine-run and how many starts its log shows

    def watch(pid):
        watchdog.stdin.write("%d\n" % pid)
        watchdog.stdin.flush()

    def start(args, log, extra=None):
        out = open(os.path.join(home, log), "a")
        p = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, env=dict(env, **(extra or {})))
        watch(p.pid)
        procs.append(p)
        return p, os.path.join(home, log)

    def start_station():
        # With the alarm modules, whose queue writes the system log (logins and logouts among it).
        p, log = start([engine_run, "--seconds", "900", "--alarms", "--net", NET, "--port", str(PORT), "--serve",
                        "%s:%d" % (STATION, SERVE), "--config-port", str(CONFIG)], "engine.log",
                       {"TAVO_HOME": home + "/station"})
        station[0] = p
        station[1] += 1
        wait_count(log, r"serving on", station[1], 180, p)

    def stop_station():
        station[0].terminate()
        station[0].wait(120)
        procs.remove(station[0])

    def db(statement):
        return subprocess.run([db_query, home + "/station/sys.mdb", statement], check=True, capture_output=True,
                              text=True).stdout.splitlines()

    def browser(name):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--window-size=1000,800",
                     "--user-data-dir=%s/%s" % (home, name)):
            options.add_argument(flag)
        d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        watch(d.service.process.pid)
        drivers.append(d)
        return d

    try:
        # The station's accounts, written while it is stopped.
        start_station()
        stop_station()
        db("delete from UserRight")
        db("delete from NVRUser")
        for statement in USERS:
            db(statement)
        start_station()
        _, web_log = start([web_run, "--port", str(WEB), "--bind", STATION, "--root",
                            os.path.join(modules, "Web Server")], "web.log")
        web_port = int(wait_count(web_log, r"listening on port (\d+)", 1, 60)[0])
        origin = "http://%s:%d" % (STATION, web_port)
        registry = home + "/controls.reg"
        subprocess.run([host, "register", registry, os.path.join(modules, "libLogsift.so")], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        _, host_log = start([host, "serve", registry, "--port", "0", "--allow", origin], "host.log")
        ctl_port = int(wait_count(host_log, r"control host on port (\d+)", 1, 60)[0])

        def log_page(d, user, password):
            d.get("%s/logs.htm?ctlport=%d&devport=%d&lang=enu&user=%s" % (origin, ctl_port, SERVE, user))
            WebDriverWait(d, 60).until(lambda d: d.execute_script("return typeof tavo === 'object'"))
            d.execute_script("document.getElementById('from').value = '2000-01-01 00:00:00'")
            d.find_element(By.ID, "devpassword").send_keys(password)
            d.find_element(By.ID, "devlogin").click()
            login = d.find_element(By.TAG_NAME, "body").get_attribute("data-login")
            assert login == "ok", "%s's login: %s (%s)" % (user, login, d.find_element(By.ID, "status").text)

        def search(d):
            """The page's log search: its result, the control's error and what the page says."""
            d.find_element(By.ID, "search").click()
            found = d.find_element(By.ID, "found")
            return (int(found.get_attribute("data-result")), d.execute_script("return Logsift1.GetError()"),
                    found.text)

        # The viewer's page, refused the log.
        viewer = browser("viewer")
        log_page(viewer, "viewer", "pw")
        result = search(viewer)
        assert result[:2] == (-1, 4), "the viewer's search before the restart: %s" % (result,)
        logged_in = CLOCK()
        # The station restarts under the open page, and the administrator logs in from another browser
        # (its control's device session may take the viewer's former session's place).
        stop_station()
        start_station()
        admin = browser("admin")
        log_page(admin, "admin", "80613")
        result = search(admin)
        assert result[:2] == (0, 0), "the administrator's search: %s" % (result,)
        print("webclient restart: the administrator logged in %.0f s after the viewer" % (CLOCK() - logged_in))
        # The viewer's page searches again without logging in.
        result = search(viewer)
        assert result[0] != 0, "after the restart the viewer's page lists the log: %s" % (result,)
        assert result[1:] == (4, "Search failed (no right, error 4)"), \
            "after the restart the viewer's page: %s" % (result,)
        print("webclient restart: after the restart the viewer's page is refused as the viewer: %s" % result[2])

        # The viewer leaves the page; its control's device session ends. The administrator's search
        # writes what the station logged so far; it is searched until a logout shows.
        viewer.get("about:blank")

        def logouts():
            assert search(admin)[:2] == (0, 0), "the administrator's search failed"
            return db("select Operator from SystemLog where RemoteFlag=1 and MajorLogType=3 and SubLogType=%d"
                      % REMOTE_LOGOUT)

        WebDriverWait(admin, 120, poll_frequency=0.5).until(lambda d: logouts(), "no logout reached the station")
        out = logouts()
        assert out == ["viewer"], "leaving the viewer's page logged out %s" % out
        print("webclient restart: leaving the viewer's page logged out %s only" % out)
        print("webclient restart: ok")
        return 0
    except BaseException:
        print("webclient restart: FAILED\n" + traceback.format_exc(), flush=True)
        for log in ("engine.log", "host.log"):
            try:
                with open(os.path.join(home, log)) as f:
                    print("---- %s\n%s" % (log, f.read()[-3000:]))
            except OSError:
                pass
        raise
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        for d in drivers:
            try:
                d.quit()
            except Exception:
                pass
        for p in procs:
            p.terminate()
        for p in procs:
            try:
                p.wait(30)
            except subprocess.TimeoutExpired:
                p.kill()
        watchdog.stdin.close()  # the watchdog removes the folder
        watchdog.wait(60)


if __name__ == "__main__":
    sys.exit(main())
