#!/usr/bin/python3
"""Session numbers of the station's device service (engine-run) with device-SDK clients
(session-client) on one computer. A viewer's client stays logged in while the station restarts; the
administrator's client logs in after the restart; the viewer's next request is answered as the
viewer (its client logs in again as itself), never with the administrator's session, and its logout
leaves the administrator's session alone. Then a client at the same address tries numbers next to
its own: none reaches the administrator's session.
usage: session_numbers_e2e.py ENGINE_RUN SESSION_CLIENT DB_QUERY"""
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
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
        assert admin.say("table") == "table ok"
        print("session numbers: a client at the same address reaches no other login's session")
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
