#!/usr/bin/python3
"""Session numbers of the station's device service (engine-run) with device-SDK clients
(session-client) on one computer. A viewer's client stays logged in while the station restarts; the
administrator's client logs in after the restart; the viewer's next request is answered as the
viewer (its client logs in again as itself), never with the administrator's session, and its logout
leaves the administrator's session alone. Then a client at the same address tries numbers next to
its own: none reaches the administrator's session. Last a second account at the administrator's
address guesses numbers with 12 connections for GUESS_SECONDS (20 unless set; 120 for the full
scene) while the administrator logs in anew from there every second: no guess finds a session, and
every login of the administrator succeeds; once the guessing stops his session answers again.
usage: session_numbers_e2e.py ENGINE_RUN SESSION_CLIENT DB_QUERY
environment: GUESS_SECONDS"""
import os
import random
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

PID = os.getpid()
NET = "127.%d.%d" % (100 + PID % 100, (PID // 100) % 250 + 1)
STATION = NET + ".250"
PORT = 20000 + (PID % 2300) * 5
SERVE, CONFIG = PORT + 1, PORT + 2
# The viewer: preview of every channel, the operator's usual function rights (402..409), not the
# configuration right that the IP-channel table needs.
USERS = [
    "insert into NVRUser(UserID,UserType,UserLock,cUserName,cPassword,IPAddr,macAddr0,macAddr1,macAddr2,"
    "macAddr3,macAddr4,macAddr5) values(0,0,0,'admin','80613',0,0,0,0,0,0,0)",
    "insert into NVRUser(UserID,UserType,UserLock,cUserName,cPassword,IPAddr,macAddr0,macAddr1,macAddr2,"
    "macAddr3,macAddr4,macAddr5) values(1,1,0,'viewer','pw',0,0,0,0,0,0,0)",
] + ["insert into UserRight(UserID,RightType,NVRRight0,NVRRight1,NVRRight2,NVRRight3) values(0,%d,-1,-1,0,0)" % t
     for t in range(5)] + [
    "insert into UserRight(UserID,RightType,NVRRight0,NVRRight1,NVRRight2,NVRRight3) values(1,0,-1,-1,0,0)",
    "insert into UserRight(UserID,RightType,NVRRight0,NVRRight1,NVRRight2,NVRRight3) values(1,4,1020,0,0,0)",
]


class Client:
    def __init__(self, program):
        self.p = subprocess.Popen([program, STATION, str(SERVE)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True)

    def say(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        return self.p.stdout.readline().strip()

    def close(self):
        self.p.stdin.close()
        self.p.wait(timeout=60)


def request(command, number, words=()):
    """One request from this computer; the short answer's status."""
    frame = struct.pack(">8I", 32 + 4 * len(words), 0, 0, command, 0, number, 0, 0) + \
        b"".join(struct.pack(">I", w) for w in words)
    with socket.create_connection((STATION, SERVE), timeout=10) as s:
        s.sendall(frame)
        answer = b""
        while len(answer) < 16:
            piece = s.recv(16 - len(answer))
            if not piece:
                break
            answer += piece
    return struct.unpack_from(">I", answer, 8)[0] if len(answer) >= 16 else None


def until_true(check, seconds):
    """Asks `check` until it holds or the time is over; whether it held."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return True
        time.sleep(0.5)
    return False


def guess(seconds, connections=12):
    """Random session numbers, one request each, from `connections` threads at once, for `seconds`:
    the count of requests, the numbers answered other than "not logged in" and the count of
    connections closed without an answer (the address's share of the port was full: the station
    shut them to make room for its other connections)."""
    sent, found, closed, lock = [0], [], [0], threading.Lock()
    end = time.monotonic() + seconds

    def worker():
        draw = random.SystemRandom()
        while time.monotonic() < end:
            number = draw.randrange(0x800000, 0x80000000)
            try:
                answer = request(0x110150, number)
            except OSError:
                continue
            with lock:
                sent[0] += 1
                if answer is None:
                    closed[0] += 1
                elif answer != 30:
                    found.append((hex(number), answer))

    threads = [threading.Thread(target=worker) for _ in range(connections)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return sent[0], found, closed[0]


def main():
    engine_run, client, db_query = sys.argv[1:4]
    home = tempfile.mkdtemp(prefix="tavo-sessions-")
    station = None

    def start_station():
        log = open(os.path.join(home, "engine.log"), "a")
        p = subprocess.Popen([engine_run, "--seconds", "600", "--net", NET, "--port", str(PORT), "--serve",
                              "%s:%d" % (STATION, SERVE), "--config-port", str(CONFIG)],
                             stdout=log, stderr=subprocess.STDOUT, env=dict(os.environ, TAVO_HOME=home))
        end = time.monotonic() + 120
        while time.monotonic() < end:
            with open(os.path.join(home, "engine.log")) as f:
                if len(re.findall(r"serving on", f.read())) > started[0]:
                    started[0] += 1
                    return p
            assert p.poll() is None, open(os.path.join(home, "engine.log")).read()
            time.sleep(0.2)
        raise AssertionError("the station does not serve")

    def stop_station(p):
        p.terminate()
        p.wait(timeout=60)

    started = [0]
    clients = []
    try:
        # The station's database with the two accounts.
        p = start_station()
        stop_station(p)
        db = os.path.join(home, "sys.mdb")
        subprocess.run([db_query, db, "delete from UserRight"], check=True)
        subprocess.run([db_query, db, "delete from NVRUser"], check=True)
        for statement in USERS:
            subprocess.run([db_query, db, statement], check=True)
        station = start_station()

        viewer = Client(client)
        clients.append(viewer)
        assert viewer.say("login viewer pw") == "login ok"
        assert viewer.say("table") == "table refused 4"
        stop_station(station)  # the station restarts; the viewer's client stays
        station = start_station()
        admin = Client(client)
        clients.append(admin)
        assert admin.say("login admin 80613") == "login ok"
        assert admin.say("table") == "table ok"
        said = viewer.say("table")
        assert said == "table refused 4", "after the restart the viewer's client was answered %r" % said
        assert viewer.say("logout") == "logout ok"
        said = admin.say("table")
        assert said == "table ok", "the viewer's logout ended the administrator's session: %r" % said
        print("session numbers: after a restart the viewer's client is refused as the viewer; its logout "
              "leaves the administrator's session")

        # Numbers next to the old form 0x10000 + slot and next to each other: a client at the
        # administrator's address reaches none of them.
        reached = [hex(n) for n in range(0x10000, 0x10010) if request(0x110150, n) != 30]
        assert not reached, "numbers answered other than 'not logged in': %s" % reached
        # Those were more wrong numbers than are free: the address's numbers wait out a back-off.
        assert until_true(lambda: admin.say("table") == "table ok", 90), "the back-off does not end"
        print("session numbers: a client at the same address reaches no other login's session")

        # A second account at the administrator's address guesses with 12 connections; the
        # administrator logs in anew from there meanwhile.
        guesser = Client(client)
        clients.append(guesser)
        assert guesser.say("login viewer pw") == "login ok"
        seconds = float(os.environ.get("GUESS_SECONDS", "20"))
        result = {}
        thread = threading.Thread(target=lambda: result.update(zip(("sent", "found", "closed"), guess(seconds))))
        started_at = time.monotonic()
        thread.start()
        logins, ok, tables, refusals = 0, 0, 0, []
        while thread.is_alive():
            fresh = Client(client)
            asked = time.monotonic()
            said = fresh.say("login admin 80613")
            logins += 1
            ok += said == "login ok"
            if said != "login ok":
                refusals.append("%s after %.1f s" % (said, time.monotonic() - asked))
            tables += fresh.say("table") == "table ok"
            fresh.say("logout")
            fresh.close()
            time.sleep(1)
        thread.join()
        took = time.monotonic() - started_at
        print("session numbers: %d guesses in %.0f s (%.0f a second) with 12 connections found %d sessions "
              "(%d closed unanswered to make room); the administrator's new logins succeeded %d of %d, his "
              "table was read %d times meanwhile"
              % (result["sent"], took, result["sent"] / took, len(result["found"]), result["closed"], ok, logins,
                 tables))
        assert not result["found"], "guesses found sessions: %s" % result["found"][:10]
        assert ok == logins and logins > 0, "the administrator's logins were refused: %d of %d (%s)" % (
            logins - ok, logins, ", ".join(refusals))
        assert until_true(lambda: admin.say("table") == "table ok", 90), "the back-off does not end"
        print("session numbers: once the guessing stops the administrator's session answers")
        return 0
    finally:
        for c in clients:
            try:
                c.close()
            except Exception:
                c.p.kill()
        if station:
            stop_station(station)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
