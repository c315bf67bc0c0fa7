#!/usr/bin/python3
"""The web client in a real browser (headless Chromium through its driver) against the station:
engine-run serves the device protocol with simulated cameras, web-run serves the station's pages on
the same address, and the control host (ctrlhost serve) runs the controls for the pages. The live
page logs in, shows four channels whose pictures move in the control's rectangle, moves a PTZ
camera, captures and records locally, and opens the station's configuration window, which the
control host shows as a window of its own on its display (the script runs itself under Xvfb); a
control's message box shows as a dialog of the page; the log page searches and exports the
station's log; the playback page searches today's recordings, plays one from a time chosen on the
time bar, saves a clip as long as what played while saving, plays faster by the panel's button, and
downloads it; the station's web login, backed off after many failures, tells the right password to try
later; a page of another origin cannot create a control. With a device simulator
(WEBCLIENT_E2E_DEVSIM=path) the live page also lists the IP camera that answers discovery and gives
it a new address.
usage: webclient_e2e.py ENGINE_RUN WEB_RUN CTRLHOST MODULE_FOLDER [PICTURES_FOLDER]
(or WEBCLIENT_E2E_PICTURES=folder: pictures of the pages in both languages)"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.common.exceptions import ElementClickInterceptedException, TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PID = os.getpid()
NET = "127.%d.%d" % (100 + PID % 100, (PID // 100) % 250 + 1)
STATION = NET + ".250"
PORT = 20000 + (PID % 8000) * 5
SERVE, WEB = PORT + 1, PORT + 3
CLOCK = time.monotonic


def wait_line(process_log, pattern, seconds=60):
    end = CLOCK() + seconds
    while CLOCK() < end:
        with open(process_log) as f:
            m = re.search(pattern, f.read())
        if m:
            return m
        time.sleep(0.1)
    raise AssertionError("no %r in %s" % (pattern, process_log))


def wait_count(process_log, pattern, count, seconds=60):
    """The matches of a pattern in a log once it holds `count` of them."""
    end = CLOCK() + seconds
    while CLOCK() < end:
        with open(process_log) as f:
            found = re.findall(pattern, f.read())
        if len(found) >= count:
            return found
        time.sleep(0.1)
    raise AssertionError("fewer than %d of %r in %s" % (count, pattern, process_log))


# Colour count and checksum of a grid of points of a rectangle of a control's picture.
REGION = """
var c = document.getElementById(arguments[0]).querySelector('canvas').getContext('2d');
var x = arguments[1], y = arguments[2], w = arguments[3], h = arguments[4];
var d = c.getImageData(x, y, w, h).data, seen = {}, n = 0, sum = 0;
for (var j = 0; j < 24; j++) for (var i = 0; i < 24; i++) {
  var o = (Math.floor((2 * j + 1) * h / 48) * w + Math.floor((2 * i + 1) * w / 48)) * 4;
  var v = (d[o] << 16) | (d[o + 1] << 8) | d[o + 2];
  if (!seen[v]) { seen[v] = 1; n++; }
  sum = (sum * 31 + v) % 1000000007;
}
return [n, sum];"""


def cpu_seconds(pids):
    """User and system CPU seconds of the processes (those that are gone count nothing)."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total / os.sysconf("SC_CLK_TCK")


def process_tree(root):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    tree, grew = {root}, True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                grew = True
    return tree


def clip_video(path):
    """The H.264 pictures of a saved clip, from its first key frame, their frame rate and the seconds
    the time stamps of all its pictures span (to the end of the last one). The clip is in the station's
    own framing: a 40-byte header, then groups (a 48-byte header, the time stamp in 1/64 s at offset 8)
    of blocks (a 20-byte header and the payload); a clip may begin inside a group."""
    with open(path, "rb") as f:
        data = f.read()
    video, rate, at, key, stamps = bytearray(), 25, 40, False, []
    while at + 48 <= len(data):
        one, _, stamp, kind, blocks, _, frame_kind, rate_word = struct.unpack_from("<8I", data, at)
        count = blocks - 0x1000
        if one != 1 or kind not in (0x1000, 0x1001) or not 0 <= count <= 6:
            at += 1
            continue
        p, payloads = at + 48, []
        for _ in range(count):
            if p + 20 > len(data):
                break
            block_type, = struct.unpack_from("<H", data, p)
            length, = struct.unpack_from("<I", data, p + 16)
            if not 0x1001 <= block_type <= 0x3003 or p + 20 + length > len(data):
                break
            payloads.append((block_type, data[p + 20:p + 20 + length]))
            p += 20 + length
        if len(payloads) != count:
            at += 1
            continue
        key = key or (kind == 0x1000 and frame_kind == 0x1001)
        if key and kind == 0x1000:
            rate = 25 if rate_word == 0x1000 else rate_word - 0x1000
            video += b"".join(payload for block_type, payload in payloads if block_type in (0x1003, 0x1004, 0x1005))
        if kind == 0x1000:
            stamps.append(stamp)
        at = p
    span = (max(stamps) - min(stamps)) / 64 + 1 / rate if stamps else 0
    return bytes(video), rate, span


def grab_display(path):
    """A picture of the whole virtual display."""
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-i", os.environ["DISPLAY"], "-frames:v", "1", path],
                   check=True)


def main():
    if os.environ.get("TAVO_E2E_INNER") != "1":
        os.execvpe("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv,
                   dict(os.environ, TAVO_E2E_INNER="1"))
    engine_run, web_run, host, modules = sys.argv[1:5]
    pictures = sys.argv[5] if len(sys.argv) > 5 else os.environ.get("WEBCLIENT_E2E_PICTURES")
    home = tempfile.mkdtemp(prefix="tavo-webclient-")
    procs = []
    driver = None
    env = dict(os.environ, HOME=home, TAVO_HOME=home + "/client", TAVO_BACKEND="headless")
    os.makedirs(home + "/client")
    os.makedirs(home + "/station")
    os.makedirs(home + "/client/c")
    # The client's drive C: holds what the controls save (captures, recordings, downloads, exports).
    with open(home + "/client/drives.conf", "w") as f:
        f.write("C: %s/client/c capacity=20480 alloc=thin\n" % home)

    def start(args, log, extra=None):
        out = open(os.path.join(home, log), "w")
        procs.append(subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, env=dict(env, **(extra or {}))))
        return os.path.join(home, log)

    try:
        # The station serves until the scene ends it (SIGTERM below); the run time only bounds it.
        engine_log = start([engine_run, "--seconds", "900", "--net", NET, "--port", str(PORT), "--serve",
                            "%s:%d" % (STATION, SERVE), "--config-port", str(PORT + 2)], "engine.log",
                           {"TAVO_HOME": home + "/station"})
        web_log = start([web_run, "--port", str(WEB), "--bind", STATION, "--root", os.path.join(modules, "Web Server")], "web.log")
        web_port = int(wait_line(web_log, r"listening on port (\d+)").group(1))
        origin = "http://%s:%d" % (STATION, web_port)
        registry = home + "/controls.reg"
        subprocess.run([host, "register", registry] +
                       [os.path.join(modules, "lib%s.so" % m) for m in ("Livara", "Replayo", "Logsift", "Timora", "Calendar")],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        # Discovery on this run's UDP port (the TCP one is the web server's) over the loopback network.
        discovery = {"TAVO_SCOUTRA_PORT": str(PORT + 3), "TAVO_SCOUTRA_BROADCAST": "127.255.255.255",
                     "TAVO_SCOUTRA_INTERVAL_MS": "200"}
        # The host's own windows (the configuration window) go to the virtual display.
        host_log = start([host, "serve", registry, "--port", "0", "--allow", origin, "--config-port", str(PORT + 2)],
                         "host.log", dict(discovery, TAVO_BACKEND=""))
        host_pid = procs[-1].pid
        ctl_port = int(wait_line(host_log, r"control host on port (\d+)").group(1))
        wait_line(engine_log, r"serving on", 90)
        started = time.time()

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--window-size=1100,900", "--user-data-dir=" + home + "/chromium"):
            options.add_argument(flag)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        wait = WebDriverWait(driver, 30)

        def page(name, lang="enu"):
            driver.get("%s/%s?ctlport=%d&devport=%d&lang=%s" % (origin, name, ctl_port, SERVE, lang))
            wait.until(lambda d: d.execute_script("return typeof tavo === 'object'"))

        def log_in(password="80613"):
            driver.find_element(By.ID, "devpassword").send_keys(password)
            driver.find_element(By.ID, "devlogin").click()
            assert driver.find_element(By.TAG_NAME, "body").get_attribute("data-login") == "ok", "the login failed"

        def click(control, x, y):
            canvas = driver.find_element(By.CSS_SELECTOR, "#%s canvas" % control)
            w, h = canvas.size["width"], canvas.size["height"]
            ActionChains(driver).move_to_element_with_offset(canvas, x - w // 2, y - h // 2).click().perform()

        def moving(control, rect, seconds=20):
            """Waits until the rectangle shows a picture (many colours) that changes."""
            end, last = CLOCK() + seconds, None
            while CLOCK() < end:
                n, s = driver.execute_script(REGION, control, *rect)
                if n > 20 and last is not None and s != last:
                    return True
                last = s if n > 20 else None
                time.sleep(0.3)
            return False

        def settles(control, rect, seconds=60, still=2.0):
            """Waits until the rectangle stops changing: the same picture for `still` seconds on end.
            A window that never stops changing is found out at the limit, however busy the machine."""
            end, last, since = CLOCK() + seconds, None, None
            while CLOCK() < end:
                now = driver.execute_script(REGION, control, *rect)
                if now != last:
                    last, since = now, CLOCK()
                elif CLOCK() - since >= still:
                    return True
                time.sleep(0.3)
            return False

        def files_of(pattern):
            return [f for f in glob.glob(home + "/**/" + pattern, recursive=True)
                    if "/chromium/" not in f and "/station/" not in f and os.path.isfile(f)]

        def snap(name):
            if pictures:
                driver.save_screenshot(os.path.join(pictures, name))

        # A page of another origin is refused: its object gets no control.
        other = home + "/other"
        os.makedirs(other)
        for f in ("live.htm", "webctl.js", "pages.js", "style.css"):
            shutil.copy(os.path.join(modules, "Web Server", f), other)
        other_server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", NET + ".251", str(WEB + 1)],
                                        cwd=other, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(other_server)
        end = CLOCK() + 20
        while True:
            try:
                driver.get("http://%s.251:%d/live.htm?ctlport=%d" % (NET, WEB + 1, ctl_port))
                if "Livara1" in driver.page_source:
                    break
            except Exception:
                pass
            assert CLOCK() < end, "the other origin's server does not answer"
            time.sleep(0.2)
        error = driver.execute_script("return document.getElementById('Livara1').getAttribute('data-error')")
        assert error, "a page of another origin created a control"
        wait_line(host_log, r"refused a request of /create from http://%s\.251" % re.escape(NET), 5)
        # Nor can it open the configuration window by asking the host directly.
        driver.execute_script("fetch('http://127.0.0.1:%d/call', {method: 'POST', body: '1\\ncall\\nShowFarconf\\ni:1'}).catch(function () {})"
                              % ctl_port)
        wait_line(host_log, r"refused a request of /call from http://%s\.251" % re.escape(NET), 5)
        print("webclient: another origin is refused")

        # Broken requests are answered and leave the host running.
        import socket
        for junk in (b"\x00\xff garbage\r\n\r\n", b"POST /call HTTP/1.1\r\nOrigin: " + origin.encode() +
                     b"\r\nContent-Length: 99999999999\r\n\r\n", b"POST /call HTTP/1.1\r\nOrigin: " + origin.encode() +
                     b"\r\nContent-Length: 9\r\n\r\n1\ncall\nx", b"GET /frame?id=-5 HTTP/1.1\r\nOrigin: " +
                     origin.encode() + b"\r\n\r\n"):
            with socket.create_connection(("127.0.0.1", ctl_port), timeout=10) as s:
                s.sendall(junk)
                s.shutdown(socket.SHUT_WR)
                answer = s.recv(100)
                assert re.match(rb"HTTP/1.1 4\d\d ", answer), answer

        # Live view: four windows, four channels, PTZ, capture and recording.
        page("live.htm")
        assert driver.execute_script("return Livara1.ShowFarconf(1)") is False, "a configuration window without a login"
        log_in()
        selected = lambda: driver.find_element(By.ID, "selected").text

        def stop_selected(expected):
            driver.find_element(By.ID, "stop").click()
            try:
                WebDriverWait(driver, 10).until(lambda d: selected() == expected)
            except TimeoutException:
                raise AssertionError("after Stop the page says %r, not %r (status %r)" % (
                    selected(), expected, driver.find_element(By.ID, "status").text))

        # Stop in the one-window layout stops the channel the window plays.
        assert driver.execute_script("return Livara1.StartRealPlay(0, 0)") is True
        WebDriverWait(driver, 10).until(lambda d: selected() == "Window 1: channel 1")
        assert moving("Livara1", (40, 60, 560, 340)), "the one live window shows no moving picture"
        stop_selected("Window 1: idle")
        assert settles("Livara1", (40, 60, 560, 340)), "the stopped window still moves"
        # A channel the station does not have is refused with the reason.
        driver.find_element(By.ID, "channel").clear()
        driver.find_element(By.ID, "channel").send_keys("64")
        driver.find_element(By.ID, "play").click()
        WebDriverWait(driver, 10).until(lambda d: "error" in d.find_element(By.ID, "status").text)
        said = driver.find_element(By.ID, "status").text
        assert said == "Live view failed (no such channel, error 3)", "the page says %r" % said
        snap("webclient-live-no-channel.png")
        click("Livara1", 47, 463)  # the four-window layout
        for ch in range(4):
            assert driver.execute_script("return Livara1.StartRealPlay(%d, %d)" % (ch, ch)) is True
        quarters = [(10, 40, 300, 180), (330, 40, 300, 180), (10, 250, 300, 180), (330, 250, 300, 180)]
        for q in quarters:
            assert moving("Livara1", q), "the live window at %s shows no moving picture" % (q,)
        # Stop in the four-window layout stops the selected window's channel and no other.
        click("Livara1", 480, 340)  # the fourth window
        WebDriverWait(driver, 10).until(lambda d: selected() == "Window 4: channel 4")
        stop_selected("Window 4: idle")
        assert settles("Livara1", quarters[3]), "the stopped fourth window still moves"
        for q in quarters[:3]:
            assert moving("Livara1", q), "the live window at %s stopped with the fourth" % (q,)
        print("webclient: Stop stops the selected window's channel in the one- and the four-window layout")
        assert driver.execute_script("return Livara1.StartRealPlay(3, 3)") is True
        assert moving("Livara1", quarters[3]), "the fourth window does not start again"
        snap("webclient-live.png")
        # What four live channels cost: the control host and the browser, over a few seconds.
        browser = process_tree(driver.service.process.pid)
        before, since = (cpu_seconds([host_pid]), cpu_seconds(browser)), CLOCK()
        time.sleep(5)
        span = CLOCK() - since
        print("webclient: CPU with 4 live channels: control host %.0f%%, browser %.0f%% of one core" %
              (100 * (cpu_seconds([host_pid]) - before[0]) / span, 100 * (cpu_seconds(browser) - before[1]) / span))
        driver.execute_script("document.querySelector('.ptz[data-cmd=\"21\"]').onmousedown()")
        driver.execute_script("document.querySelector('.ptz[data-cmd=\"21\"]').onmouseup()")
        assert driver.execute_script("return Livara1.PTZCtrlStart(24, 4) && Livara1.PTZCtrlStop(24, 4)") is True
        click("Livara1", 225, 463)  # capture the selected window
        click("Livara1", 261, 463)  # record all windows
        end = CLOCK() + 15
        while CLOCK() < end and not (files_of("*.jpg") and files_of("*.mp4")):
            time.sleep(0.2)
        click("Livara1", 261, 463)  # and stop
        # The windows' files of one "record all" are named after the same server.
        records = [os.path.basename(f) for f in files_of("*.mp4") if "RecordFiles" in f]
        assert len({r.rsplit("_", 2)[0] for r in records}) == 1, "record files named two ways: %s" % records
        captures = files_of("*.jpg")
        assert captures, "no captured picture"
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=width", "-of", "csv=p=0", captures[0]],
                               capture_output=True, text=True)
        assert probe.returncode == 0 and int(probe.stdout.split()[0]) > 0, "the capture does not decode: " + probe.stderr
        print("webclient: live view, PTZ, capture and recording OK (%s; %s)" % (captures, files_of("*.mp4")))

        # The station's configuration window: a window of the host's own on its display, logged in
        # with the page's account; the page's call returns while it stays open.
        assert "configuration window" not in open(host_log).read(), "another origin opened the configuration window"
        opened = r"configuration window of admin@%s:%d open in process (\d+): (.+)" % (re.escape(STATION), SERVE)
        for n, (lang, name) in enumerate(((1, "enu"), (0, "chs"))):
            if lang == 1:  # the page's own button (the page is English)
                driver.execute_script("document.getElementById('farconf').click()")
            else:
                assert driver.execute_script("return Livara1.ShowFarconf.async(%d)" % lang) is True, \
                    "ShowFarconf failed: %s" % driver.execute_script("return Livara1.GetError()")
            pid, caption = wait_count(host_log, opened, n + 1)[n]
            if pictures:
                time.sleep(1)  # the window's first paint reaches the X server
                grab_display(os.path.join(pictures, "webclient-farconf-%s.png" % name))
            assert driver.execute_script("return Livara1.ShowArrayCfg(1)") is False
            assert driver.execute_script("return Livara1.GetError()") == 23, "a disk array window is not refused"
            os.kill(int(pid), 15)  # the user closes it
            # A sanitized program's orderly end takes a while on a busy machine.
            wait_count(host_log, r"configuration window of admin@\S+ closed", n + 1, 120)
        print("webclient: the configuration window opened from the page: %s" % caption)

        # An IP camera on the network: the page finds it by discovery and gives it a new address.
        devsim = os.environ.get("WEBCLIENT_E2E_DEVSIM")
        if devsim:
            camera_log = start([devsim, "--address", NET + ".60", "--port", str(PORT), "--channels", "1",
                                "--serial", "SIM-WEB-IPC", "--discovery-port", str(PORT + 3)], "camera.log")
            wait_line(camera_log, r"serving ", 30)
            found = driver.execute_script("return Livara1.GetIPCInfoByBrix()")
            camera = re.search(r"<IPC>(?:(?!</IPC>).)*<Serial>SIM-WEB-IPC</Serial>.*?</IPC>", found or "")
            assert camera, "discovery did not list the camera: %r" % found
            assert driver.execute_script("return Livara1.SetIPCameraInfo(arguments[0], '12345', %d, arguments[1])"
                                         % PORT, NET + ".61", camera.group(0)) is True, "the camera refused"
            wait_line(camera_log, r"serving %s\.61:%d" % (re.escape(NET), PORT), 20)
            print("webclient: discovery lists the IP camera, which moved to %s.61" % NET)

        # The station's IP channels from the page: a camera put into digital slot 0 and taken out again.
        digit = "<DIGITCHAN><ChannelNo>0</ChannelNo>%s</DIGITCHAN>"
        put = digit % ("<Enable>1</Enable><IPAddress>%s.2</IPAddress><Port>%d</Port><UserName>admin</UserName>"
                       "<Password>12345</Password>" % (NET, PORT))
        for document, used in ((put, True), (digit % "<Enable>0</Enable>", False)):
            assert driver.execute_script("return Livara1.SetDigitChannel(arguments[0])", document) is True
            assert driver.execute_script("return Livara1.GetIPParaCfg()") is True
            config = driver.execute_script("return Livara1.GetIPCConfig()")
            assert ("<DeviceID>1</DeviceID>" in config) == used, config
        assert "<Name>Ombra</Name>" in driver.execute_script("return Livara1.GetIPCProtocolPara()")
        print("webclient: an IP channel put into the station's slot 0 and taken out again from the page")

        # An operator without the configuration right (added by the administrator in the station's
        # configuration window): the page's button is refused at once and the page says why, while the
        # refusal's box stands on the host's display for the user to close.
        adding = home + "/add-user.txt"
        with open(adding, "w") as f:
            f.write('wait 2\npage 5\nclick 1092\ntext 1126 "night"\ntext 1127 "4321"\ntext 1128 "4321"\n'
                    'click 1653\nclick 1440\nclick 1\nclose\n')
        with open(home + "/add-user.log", "w") as out:
            subprocess.run([os.path.join(modules, "farconf-host"), "--server", STATION, "--port", str(SERVE),
                            "--config-port", str(PORT + 2), "--headless", "--script", adding],
                           env=dict(env, FARCONF_PASSWORD="80613"), stdout=out, stderr=subprocess.STDOUT,
                           timeout=240, check=True)
        page("live.htm")
        driver.find_element(By.ID, "devuser").clear()
        driver.find_element(By.ID, "devuser").send_keys("night")
        log_in("4321")
        asked = CLOCK()
        driver.execute_script("document.getElementById('farconf').click()")
        clicked_in = CLOCK() - asked
        WebDriverWait(driver, 60, poll_frequency=0.1).until(lambda d: "error" in d.find_element(By.ID, "status").text)
        refused_in = CLOCK() - asked
        said = driver.find_element(By.ID, "status").text
        assert "no right, error 4" in said, "the page says %r" % said
        assert clicked_in < 2, "the page stood still for %.1f s" % clicked_in
        wait_line(host_log, r"configuration window of night@\S+ refused \(error 4\)", 10)
        # The page is told while the box waits (bounded for a loaded machine: the window's program
        # starts and logs in first).
        assert refused_in < 20, "the refusal took %.1f s" % refused_in
        assert driver.execute_script("return 1") == 1
        if pictures:
            time.sleep(1)  # the box's first paint reaches the X server
            grab_display(os.path.join(pictures, "webclient-farconf-refused.png"))
        print("webclient: an operator without the configuration right is refused in %.1f s: %s" % (refused_in, said))

        # What a control tells the user shows in the page as a dialog of the page, in the page's
        # language: a capture into a folder that cannot be made fails and says so.
        open(home + "/client/c/blocked", "w").close()
        page("live.htm", "chs")
        log_in()
        assert driver.execute_script("return Livara1.StartRealPlay(0, 0)") is True
        # The selected window is told in words, not as the event's document.
        WebDriverWait(driver, 10).until(lambda d: d.find_element(By.ID, "selected").text == "窗口 1：通道 1")
        driver.execute_script("Livara1.SetCapturePath(arguments[0])", "C:\\blocked")
        click("Livara1", 225, 463)  # capture
        told = WebDriverWait(driver, 15).until(lambda d: d.find_elements(By.CSS_SELECTOR, "dialog.tavo-message[open]"))[0]
        said = (told.find_element(By.CLASS_NAME, "tavo-caption").text, told.find_element(By.CLASS_NAME, "tavo-text").text)
        assert said == ("警告", "抓图失败"), "the page says %r" % (said,)
        snap("webclient-message-chs.png")
        told.find_element(By.TAG_NAME, "button").click()
        WebDriverWait(driver, 5).until(lambda d: not d.find_elements(By.CSS_SELECTOR, "dialog.tavo-message[open]"))
        driver.execute_script("Livara1.SetCapturePath(arguments[0])", "C:\\Program Data\\Web\\BMPCaptureFiles")
        print("webclient: a control's message box shown in the page: %s / %s" % said)

        # The log page: search and export.
        page("logs.htm")
        log_in()
        driver.execute_script("document.getElementById('from').value = '2000-01-01 00:00:00'")
        driver.find_element(By.ID, "search").click()
        result = driver.find_element(By.ID, "found").get_attribute("data-result")
        # The station writes its log rows in batches (of a hundred, or every ten minutes): a fresh
        # station may have none yet, which is -1 without an error.
        assert result == "0" or (result == "-1" and driver.execute_script("return Logsift1.GetError()") == 0), \
            "the log search failed: %s" % result
        snap("webclient-logs.png")
        driver.find_element(By.ID, "export").click()
        assert driver.find_element(By.ID, "found").text == "Exported", "the export failed"
        exported = files_of("LogList*.xlsx")
        assert result == "-1" or (exported and os.path.getsize(exported[0]) > 0), "the log list was not exported"
        print("webclient: log search %s, export %s" % (result, exported))

        # The playback page: wait for a stretch of recording, search it, play it from the time bar.
        while time.time() < started + 40:
            time.sleep(0.5)
        page("playback.htm")
        log_in()
        # The calendar's month fills its object: no black band below the last week.
        size = driver.execute_script("var c = document.querySelector('#Calendar1 canvas'); return [c.width, c.height]")
        end, band = CLOCK() + 15, None
        while CLOCK() < end and (band is None or band[0] <= 2):
            time.sleep(0.3)
            band = driver.execute_script(REGION, "Calendar1", 0, size[1] - 14, size[0], 14)
        assert band[0] > 2, "the calendar leaves a black band (%s)" % (band,)
        # A search the station cannot answer says why instead of showing no files.
        driver.find_element(By.ID, "channel").clear()
        driver.find_element(By.ID, "channel").send_keys("64")
        driver.find_element(By.ID, "search").click()
        said = driver.find_element(By.ID, "status").text
        assert said == "Search failed (no such channel, error 3)", "the page says %r" % said
        assert driver.find_element(By.ID, "found").text == "", "the failed search shows a count"
        snap("webclient-playback-no-channel.png")
        driver.find_element(By.ID, "channel").clear()
        driver.find_element(By.ID, "channel").send_keys("1")
        # The station lists a recording as far as its index holds it, which a busy station brings up
        # to date late: the search is made again until the recording reaches well past the stretch
        # played below (from 20 s after the start, with a clip).
        def recorded_until():
            driver.find_element(By.ID, "search").click()
            stops = re.findall(r"<StopTime>([^<]*)", driver.execute_script("return files") or "")
            return max(time.mktime(time.strptime(t, "%Y-%m-%d %H:%M:%S")) for t in stops) if stops else 0

        WebDriverWait(driver, 90, poll_frequency=1).until(lambda d: recorded_until() >= started + 45,
                                                          "no recording reaches 45 s after the start")
        files = int(driver.find_element(By.ID, "found").text or "0")
        assert files > 0, "no recording found today"
        speeds = []
        driver.execute_script("Replayo1.addEventListener('GetPlayBackSpeed', function (s) { window.speeds = (window.speeds || []).concat([s]); })")
        # A click on the bar plays from the time under the pointer, which lies a fixed span from the
        # bar's cursor. One click measures that span; the second puts the recording's start under it.
        def bar_time():
            return time.mktime(time.strptime(driver.execute_script("return Timora1.GetPlayBackTime()"),
                                             "%Y-%m-%d %H:%M:%S"))

        def show_on_bar(t):
            driver.execute_script("Timora1.SetPlayBackTime(arguments[0])",
                                  time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(t)))

        def click_bar(moves):
            click("Timora1", 320, 60)
            end = CLOCK() + 10  # input reaches the control after the click returns
            while CLOCK() < end and driver.execute_script("return window.moves") < moves:
                time.sleep(0.1)

        driver.execute_script("window.moves = 0; Timora1.addEventListener('GetMovePlaybackTime', function (t) { window.moves++; window.chosen = t; })")
        # While measuring, the bar's cursor does not follow what plays.
        driver.execute_script("window.follow = Replayo1_GetCurrentPlayTime; window.Replayo1_GetCurrentPlayTime = function () {};")
        # The measuring click plays nothing, so that no report of an earlier play reaches the page
        # after the chosen one has started (a busy machine delivers them late).
        driver.execute_script("window.startPlay = Timora1_GetMovePlaybackTime; window.Timora1_GetMovePlaybackTime = function () {};")
        show_on_bar(started)
        click_bar(1)
        offset = bar_time() - started  # from the time the bar shows to the time a click plays
        driver.execute_script("window.Timora1_GetMovePlaybackTime = window.startPlay;")
        show_on_bar(started + 20 - offset)
        click_bar(2)
        driver.execute_script("document.getElementById('playtime').textContent = ''; window.Replayo1_GetCurrentPlayTime = window.follow;")
        chosen = time.mktime(time.strptime(" ".join(driver.execute_script("return window.chosen").split()),
                                           "%Y-%m-%d %H:%M:%S"))
        assert abs(chosen - started - 20) < 30, "the time bar plays from %s" % time.ctime(chosen)
        assert moving("Replayo1", (40, 60, 560, 340)), "the playback window shows no moving picture"
        # Playing starts at the second chosen inside the recording, and the bar's cursor follows it.

        def playing():
            text = driver.find_element(By.ID, "playtime").text
            return time.mktime(time.strptime(text, "%Y-%m-%d %H:%M:%S")) if text else None

        WebDriverWait(driver, 15).until(lambda d: playing() is not None)
        first = playing()
        assert chosen - 2 <= first <= chosen + 5, "chose %s, plays from %s" % (time.ctime(chosen), time.ctime(first))
        WebDriverWait(driver, 15).until(lambda d: playing() > first and bar_time() > first)
        # The panel's capture and clip buttons (at the right end of its strip), pressed while the
        # recording still plays at its own speed; the clip's second press ends it. A busy machine
        # may drop a press before the control has it, so an unanswered one is pressed again.
        def pictures_taken():
            return [f for f in files_of("*.jpg") if "OCXPlaybackPicFiles" in f]

        def clips(filled=True):
            return [f for f in files_of("Savefile*.mp4") if not filled or os.path.getsize(f) > 0]

        def clip_open():
            """Whether the control host holds a clip file open (it does while saving one)."""
            folder = "/proc/%d/fd" % host_pid
            for fd in os.listdir(folder):
                try:
                    if "/Savefile" in os.readlink(os.path.join(folder, fd)):
                        return True
                except OSError:
                    pass
            return False

        def press_until_seen(x, seen, shown=None):
            for _ in range(3):
                if shown is not None:
                    shown.append(playing())  # what the page shows before this press
                click("Replayo1", x, 463)
                end = CLOCK() + 15
                while CLOCK() < end and not seen():
                    time.sleep(0.1)
                if seen():
                    return True
            return False

        assert press_until_seen(543, pictures_taken), "no playback capture"
        # A clip of CLIP seconds of what plays, counted in the control's own play time (a busy
        # machine plays slower than the clock).
        CLIP = 10
        before_clip = []
        assert press_until_seen(572, clip_open, before_clip), "the clip did not start"
        clip_from = playing()
        try:
            WebDriverWait(driver, 60, poll_frequency=0.2).until(lambda d: playing() >= clip_from + CLIP)
        except TimeoutException:
            raise AssertionError("the play time stands at %s while a clip saved from %s (recording %s), page says %r" % (
                time.ctime(playing()), time.ctime(clip_from), re.findall(r"<(?:Start|Stop)Time>([^<]*)",
                driver.execute_script("return files")), [e.text for e in driver.find_elements(
                    By.CSS_SELECTOR, "dialog.tavo-message[open]")]))
        # The clip ends while the picture stands still (one picture at a time): the page's play time
        # then shows the picture it ends with, though the page learns the play time only once a
        # second and a busy machine delays that further. The control tells each change of speed.
        def standing():
            """The play time once it has stood still for 4 s; None when it moves for 15 s."""
            end, last, since = CLOCK() + 15, playing(), CLOCK()
            while CLOCK() < end:
                time.sleep(0.2)
                if playing() != last:
                    last, since = playing(), CLOCK()
                elif CLOCK() - since >= 4:
                    return last
            return None

        def speed_told(speed):
            return speed in driver.execute_script("return window.speeds || []")

        driver.execute_script("window.speeds = []")
        assert press_until_seen(305, lambda: speed_told(0)), "the picture did not stand still"  # one picture
        stood_at = standing()
        assert stood_at is not None, "the play time does not stand still"
        assert press_until_seen(572, lambda: not clip_open()), "the clip did not end"
        assert press_until_seen(153, lambda: speed_told(5)), "the playback did not go on"  # normal speed
        driver.execute_script("window.speeds = []")
        clip_span = stood_at - clip_from
        assert pictures_taken() and clips(), "no playback capture (%s) or clip (%s)" % (pictures_taken(), clips())
        # The page says where the clip goes, on this computer too.
        saying = driver.find_element(By.CLASS_NAME, "tavo-saved").text
        assert home + "/client/c/OCXDownloadFiles/Savefile-" in saying, "the page says %r" % saying
        # The clip holds what played while it was saved: its pictures' time stamps span no more than
        # the play time moved from before the press that began it to where it stood still (the page
        # shows whole seconds: one more), and about as long as it moved from when the clip was seen
        # begun; they play as a stream. (A station under load may record fewer pictures a second than
        # the stream's rate, so their count is no measure of time.)
        video, rate, clip_length = clip_video(clips()[0])
        assert video, "the clip (%d bytes) holds no pictures" % os.path.getsize(clips()[0])
        with open(home + "/clip.h264", "wb") as f:
            f.write(video)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "h264", "-framerate", str(rate), "-i", home + "/clip.h264",
                        "-c", "copy", home + "/clip.mkv"], check=True)
        probed = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                 home + "/clip.mkv"], capture_output=True, text=True, check=True)
        assert float(probed.stdout) > 0.5, "the clip's pictures do not play: %r" % probed.stdout
        most = stood_at - before_clip[-1] + 1 + 1.0 / rate + 0.1  # and the stamps' 64ths of a second
        assert clip_length > 1 and clip_span - max(2, 0.3 * clip_span) <= clip_length <= most, \
            "%.0f s played while saving (%.0f s from before the press), the clip (%d bytes) lasts %.1f s" % (
                clip_span, stood_at - before_clip[-1], os.path.getsize(clips()[0]), clip_length)
        print("webclient: a clip of %.0f s of play lasts %.1f s" % (clip_span, clip_length))
        click("Replayo1", 267, 463)  # faster
        end = CLOCK() + 10
        while CLOCK() < end and not speeds:
            speeds = driver.execute_script("return window.speeds || []")
            time.sleep(0.2)
        assert speeds, "no speed change"
        # Full screen by the panel's button: the control's picture becomes the screen's (1280x720),
        # and its button there brings it back into the page.
        def picture_width():
            return driver.execute_script("return document.querySelector('#Replayo1 canvas').width")
        # The faster play reaches the end of the recording at a moment of its own: the control's
        # notice of it is a modal dialog over the page (over its full screen too) that takes the
        # clicks meant for what lies under it. It is closed by its button when it stands in the way,
        # and the press it took is made again.
        def close_end_notice():
            closed = False
            for told in driver.find_elements(By.CSS_SELECTOR, "dialog.tavo-message[open]"):
                said = told.find_element(By.CLASS_NAME, "tavo-text").text
                assert "end" in said, "the page says %r" % said
                told.find_element(By.TAG_NAME, "button").click()
                closed = True
            return closed

        def press_until(press, done, what):
            for _ in range(3):
                close_end_notice()
                press()
                try:
                    WebDriverWait(driver, 15).until(lambda d: done())
                    return
                except TimeoutException:
                    if not close_end_notice():
                        break
            raise AssertionError(what)

        press_until(lambda: click("Replayo1", 624, 14), lambda: picture_width() == 1280,
                    "the panel's button did not fill the screen")
        # The browser takes the canvas into its full screen after the picture has grown: its button is
        # clicked once the canvas fills the screen and its place stays put.
        placed = []

        def full_screen_settled():
            placed.append(driver.execute_script(
                "const c = document.querySelector('#Replayo1 canvas'), r = c.getBoundingClientRect();"
                "return document.fullscreenElement === c ? [r.left, r.top, r.width, r.height] : null"))
            return placed[-1] is not None and len(placed) > 1 and placed[-1] == placed[-2]

        WebDriverWait(driver, 15, poll_frequency=0.3).until(lambda d: full_screen_settled())
        snap("webclient-playback-full.png")
        def leave_full_screen():
            canvas = driver.find_element(By.CSS_SELECTOR, "#Replayo1 canvas")
            w, h = canvas.size["width"], canvas.size["height"]
            ActionChains(driver).move_to_element_with_offset(canvas, int(w * 1264 / 1280) - w // 2,
                                                             int(h * 14 / 720) - h // 2).click().perform()

        press_until(leave_full_screen, lambda: picture_width() == 640,
                    "the button in the full screen did not bring the picture back")
        snap("webclient-playback.png")
        for _ in range(5):
            try:
                driver.find_element(By.ID, "download").click()
                break
            except ElementClickInterceptedException:
                close_end_notice()
                time.sleep(0.5)
        else:
            raise AssertionError("the download button stayed covered")
        end = CLOCK() + 40
        while CLOCK() < end and driver.find_element(By.ID, "progress").text not in ("100%",):
            time.sleep(0.3)
        assert driver.find_element(By.ID, "progress").text == "100%", "the download did not end"
        downloads = [f for f in files_of("*") if "OCXDownloadFiles" in f and "LogList" not in f and "Savefile" not in f]
        assert downloads and os.path.getsize(downloads[0]) > 0, "no downloaded file"
        # The page says where the download goes, on this computer too.
        saying = driver.find_element(By.CLASS_NAME, "tavo-saved").text
        assert home + "/client/c/OCXDownloadFiles" in saying, "the page says %r" % saying
        print("webclient: %d recordings, played at speed %s, downloaded %s" % (files, speeds, os.path.basename(downloads[0])))
        # Twenty clicks on the time bar while the recording plays: each plays from its time at once,
        # and the page never stands still. The page notes when each click reached the bar and when
        # the control took the time it chose; a heartbeat shows the longest pause of the page.
        close_end_notice()
        driver.execute_script("""
            window.acks = []; window.outcomes = []; window.longest = 0;
            var seek = window.Timora1_GetMovePlaybackTime;
            window.heard = [];
            window.Timora1_GetMovePlaybackTime = function (t) {
              window.heard.push(performance.now());
              var p = seek(t);
              p.then(function (ok) { window.outcomes.push(ok); if (ok) window.acks.push(performance.now()); },
                     function (e) { window.outcomes.push(String(e)); });
              return p;
            };
            document.querySelector('#Timora1 canvas').addEventListener('mouseup', function () {
              window.clickedAt = performance.now();
            });
            var beat = performance.now();
            window.heart = setInterval(function () {
              var now = performance.now();
              window.longest = Math.max(window.longest, now - beat);
              beat = now;
            }, 50);
            window.Replayo1_GetCurrentPlayTime = function () {};""")
        seeks = []

        def seek(n):
            """Clicks the bar until the click reaches it, then waits until the page has the control's
            answer to the seek: the end notice of the play before (see close_end_notice) is modal and
            may show between its closing and the click, taking the click for itself. The answer comes
            within the control host's own limit for each call (30 s); one that is not a start fails."""
            for _ in range(5):
                close_end_notice()
                driver.execute_script("window.clickedAt = null")
                click("Timora1", 320, 60)
                if driver.execute_script("return window.clickedAt") is not None:
                    break
            else:
                raise AssertionError("seek %d: the clicks never reached the time bar" % (n + 1))
            try:
                WebDriverWait(driver, 90, poll_frequency=0.05).until(
                    lambda d: len(d.execute_script("return window.outcomes")) > n)
            except TimeoutException:
                raise AssertionError("seek %d was not answered (the page heard %d choices)" % (
                    n + 1, len(driver.execute_script("return window.heard"))))
            outcome = driver.execute_script("return window.outcomes[arguments[0]]", n)
            assert outcome is True, "seek %d was not taken (%r): the page says %r, %r" % (
                n + 1, outcome, driver.find_element(By.ID, "status").text,
                [e.text for e in driver.find_elements(By.CSS_SELECTOR, "dialog.tavo-message[open]")])

        for n in range(20):
            show_on_bar(started + 10 + (n % 5) * 6 - offset)
            seek(n)
            seeks.append(driver.execute_script("return [window.acks[arguments[0]] - window.clickedAt, "
                                               "window.heard[arguments[0]] - window.clickedAt]", n))
        longest = driver.execute_script("clearInterval(window.heart); return window.longest")
        driver.execute_script("window.Replayo1_GetCurrentPlayTime = window.follow;")
        last = time.mktime(time.strptime(" ".join(driver.execute_script("return window.chosen").split()),
                                         "%Y-%m-%d %H:%M:%S"))
        WebDriverWait(driver, 15).until(lambda d: playing() is not None and abs(playing() - last) < 10,
                                        "the last seek does not play")
        ordered = sorted(t for t, _ in seeks)
        print("webclient: 20 seeks by clicks on the time bar during playback, click to taken: max %.0f ms, "
              "median %.0f ms, over 1 s: %d; longest pause of the page %.0f ms; each (taken/chosen time "
              "reached the page, ms): %s" % (
                  ordered[-1], ordered[10], sum(1 for t in ordered if t > 1000), longest,
                  " ".join("%.0f/%.0f" % tuple(s) for s in seeks)))
        # Bounds for a heavily loaded machine (the times above are what this run measured): far
        # below the page's former freezes of a control's whole wait (30 s), and a page that never
        # stands still for as long as a call it waits for may take (8 s).
        assert ordered[-1] < 15000, "a seek took %.0f ms" % ordered[-1]
        assert longest < 8000, "the page stood still for %.0f ms" % longest

        # The About box opened by the page's script: the call returns at once and the box shows over
        # the control (the light face that was not there before); its button closes it. The play is
        # stopped first (the panel's stop button), so that the picture under the box stands still.
        press_until(lambda: click("Replayo1", 191, 463), lambda: not driver.execute_script(
            "return Replayo1.GetPlayBackStatic()"), "the stop button did not stop the play")
        assert settles("Replayo1", (40, 60, 560, 340)), "the stopped play's picture still changes"
        BOX = """
            var d = document.querySelector('#Replayo1 canvas').getContext('2d').getImageData(0, 0, 640, 480).data;
            if (arguments[0]) { window.under = d; return null; }
            var n = 0, left = 640, top = 480, right = 0, bottom = 0;
            for (var o = 0; o < d.length; o += 4) {
              if (Math.min(d[o], d[o + 1], d[o + 2]) < 150 || (d[o] === window.under[o] &&
                  d[o + 1] === window.under[o + 1] && d[o + 2] === window.under[o + 2])) continue;
              var x = (o / 4) % 640, y = Math.floor(o / 4 / 640);
              n++; left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
            }
            return [n, left, top, right, bottom];"""
        driver.execute_script(BOX, True)
        about_in = driver.execute_script("var t = performance.now(); Replayo1.AboutBox(); return performance.now() - t")
        assert about_in < 2000, "the About box call took %.0f ms" % about_in
        WebDriverWait(driver, 15, poll_frequency=0.2).until(lambda d: d.execute_script(BOX, False)[0] > 5000,
                                                            "the About box does not show")
        snap("webclient-about.png")
        n, left, top, right, bottom = driver.execute_script(BOX, False)
        click("Replayo1", left + int((right - left) * 0.865), top + int((bottom - top) * 0.4))
        WebDriverWait(driver, 15, poll_frequency=0.2).until(lambda d: d.execute_script(BOX, False)[0] < 1000,
                                                            "the About box's button does not close it (box at %s)" % (
                                                                [left, top, right, bottom],))
        print("webclient: the About box opened by the page's script: the call returned in %.0f ms" % about_in)

        # A time without recordings plays nothing, and the page says why.
        # A busy station may take a first choice without refusing it at once: the choice is made
        # again until the page says why it cannot play.
        for _ in range(3):
            driver.execute_script("Timora1_GetMovePlaybackTime('2001-01-01  10:00:00')")
            try:
                WebDriverWait(driver, 10).until(lambda d: "error" in d.find_element(By.ID, "status").text)
                break
            except TimeoutException:
                pass
        said = driver.find_element(By.ID, "status").text
        assert "nothing recorded then, error 35" in said, "the page says %r" % said
        # The station's web login backs off an address that keeps failing: guesses at another
        # account from this computer until it does, then the right password of the demo account in
        # the login page is answered "try later", which the page tells in words. A slow browser may
        # outlast a back-off; the next guesses then begin a longer one. (The controls log in to the
        # station's device service, which this leaves alone.)
        visitor = urllib.request.build_opener(urllib.request.HTTPCookieProcessor())  # keeps its session

        def guess():
            visitor.open(origin + "/index.asp", timeout=30).read()
            form = urllib.parse.urlencode({"user": "guest", "password": "guess"}).encode()
            with visitor.open(origin + "/index.asp", form, timeout=30) as answer:
                return re.search(r"id='result'>(\d+)", answer.read().decode("latin-1")).group(1)

        def web_login(user, password):
            driver.get(origin + "/index.asp")
            driver.find_element(By.ID, "user").send_keys(user)
            driver.find_element(By.ID, "password").send_keys(password)
            driver.find_element(By.ID, "login").click()
            return WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.ID, "result"))[0].text

        answers = []
        for _ in range(8):
            for _ in range(20):
                answers.append(guess())
                if answers[-1] == "37":
                    break
            answers.append(web_login("admin", "12345"))
            if answers[-1] == "37":
                break
        assert answers[-1] == "37", "the right password during a back-off is answered %s" % answers
        said = driver.find_element(By.ID, "said").text
        assert "try again later" in said, "the login page says %r" % driver.find_element(By.TAG_NAME, "body").text
        wait_line(web_log, r"failed logins of names that are no account", 10)
        print("webclient: during the web login's back-off the right password gets 37%s" % said)
        if pictures:  # the pages in Chinese too
            for name in ("live", "playback", "logs"):
                page(name + ".htm", "chs")
                log_in()
                if name == "live":
                    driver.execute_script("Livara1.StartRealPlay(0, 0)")
                    moving("Livara1", (40, 60, 560, 340))
                snap("webclient-%s-chs.png" % name)
                if name == "live":  # a channel the station does not have
                    driver.find_element(By.ID, "channel").clear()
                    driver.find_element(By.ID, "channel").send_keys("64")
                    driver.find_element(By.ID, "play").click()
                    WebDriverWait(driver, 10).until(lambda d: "错误" in d.find_element(By.ID, "status").text)
                    snap("webclient-live-no-channel-chs.png")
                if name == "playback":  # a search that fails
                    driver.find_element(By.ID, "channel").clear()
                    driver.find_element(By.ID, "channel").send_keys("64")
                    driver.find_element(By.ID, "search").click()
                    snap("webclient-playback-no-channel-chs.png")
        # The station dies under the live page: each live window stops and shows that its preview
        # broke off, and the page lists the lines.
        page("live.htm")
        log_in()
        click("Livara1", 47, 463)  # the four-window layout
        for ch in range(4):
            started = driver.execute_script("return Livara1.StartRealPlay(%d, %d)" % (ch, ch))
            assert started is True, "live window %d does not start: %r" % (ch, started)
        for ch in range(4):
            assert moving("Livara1", quarters[ch], 60), "live window %d shows no moving picture" % ch
        procs[0].kill()  # engine-run
        lost = lambda d: [e.get_attribute("textContent") for e in d.find_elements(By.CSS_SELECTOR, ".tavo-warnings li")]
        try:
            WebDriverWait(driver, 120).until(lambda d: len([t for t in lost(d) if "broke off" in t]) >= 4)
        except TimeoutException:
            raise AssertionError("the page lists %s after the station died" % lost(driver))
        # Pictures already on their way still reach the window after the list names the break (on a
        # busy machine for a few seconds): the window has to come to rest, not within a fixed look.
        assert settles("Livara1", quarters[0]), "a window of the dead station still moves"
        snap("webclient-live-lost.png")
        print("webclient: the station gone, the live page says %s" % lost(driver)[:4])
        print("webclient: ok")
        return 0
    except Exception:
        # What failed comes first: the logs below can be long.
        print("webclient: FAILED\n" + traceback.format_exc(), flush=True)
        if driver:
            print(driver.current_url)
            for entry in driver.get_log("browser"):
                print(entry["message"])
        for log in ("host.log", "web.log"):
            print("---- " + log)
            with open(os.path.join(home, log)) as f:
                print(f.read()[-3000:])
        raise
    finally:
        if driver:
            driver.quit()
        for p in procs:
            p.terminate()
        for p in procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
