"""SMTP peers for the mail tests. Prints its port, then serves until killed.

modes: aiosmtpd   - the real server with AUTH LOGIN (any user, password "secret")
       multiline  - a stub whose replies have several lines, sent in pieces
       noehlo     - a stub that refuses EHLO (502) and takes HELO
       noauth     - a stub that offers no AUTH and refuses it (503)
       silent     - accepts connections and never answers
Received mails go to <dir>/<n>.eml, their envelope recipients to <dir>/<n>.rcpt.
"""
import os
import socket
import sys
import threading
import time

mode, folder = sys.argv[1], sys.argv[2]
count = [0]
lock = threading.Lock()


def store(content, recipients):
    with lock:
        count[0] += 1
        n = count[0]
    with open(os.path.join(folder, "%d.rcpt" % n), "w") as f:
        f.write("\n".join(recipients))
    tmp = os.path.join(folder, "%d.tmp" % n)
    with open(tmp, "wb") as f:
        f.write(content)
    os.rename(tmp, os.path.join(folder, "%d.eml" % n))


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


if mode == "aiosmtpd":
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            store(envelope.original_content or envelope.content, envelope.rcpt_tos)
            return "250 OK"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = mechanism == "LOGIN" and auth_data.password == b"secret"
        return AuthResult(success=ok, handled=False)

    port = free_port()
    controller = Controller(Handler(), hostname="127.0.0.1", port=port, authenticator=authenticator,
                            auth_require_tls=False, decode_data=False)
    controller.start()
    print(port, flush=True)
    while True:
        time.sleep(3600)


def serve(conn):
    f = conn.makefile("rb")

    def say(*lines):
        text = "".join(lines).encode()
        # In pieces, so that a reply arrives over several receives.
        for i in range(0, len(text), 7):
            conn.sendall(text[i:i + 7])
            time.sleep(0.002)

    say("220-stub.local ESMTP\r\n", "220 ready\r\n")
    recipients = []
    while True:
        line = f.readline()
        if not line:
            return
        cmd = line.decode().strip()
        upper = cmd.upper()
        if upper.startswith("EHLO"):
            if mode == "noehlo":
                say("502 command not implemented\r\n")
            elif mode == "noauth":
                say("250-stub.local\r\n", "250 8BITMIME\r\n")
            else:
                say("250-stub.local\r\n", "250-SIZE 1000000\r\n", "250-8BITMIME\r\n", "250 AUTH LOGIN\r\n")
        elif upper.startswith("HELO"):
            say("250 stub.local\r\n")
        elif upper == "AUTH LOGIN" and mode == "noauth":
            say("503 5.5.1 AUTH not offered\r\n")
        elif upper == "AUTH LOGIN":
            say("334 VXNlcm5hbWU6\r\n")
            f.readline()
            say("334 UGFzc3dvcmQ6\r\n")
            f.readline()
            say("235-2.7.0 Authentication\r\n", "235 2.7.0 successful\r\n")
        elif upper.startswith("MAIL FROM"):
            say("250-sender\r\n", "250 ok\r\n")
        elif upper.startswith("RCPT TO"):
            recipients.append(cmd[8:].strip().strip("<>"))
            say("250 ok\r\n")
        elif upper == "DATA":
            say("354 go ahead\r\n")
            data = b""
            while True:
                chunk = f.readline()
                if not chunk or chunk == b".\r\n":
                    break
                if chunk.startswith(b".."):
                    chunk = chunk[1:]
                data += chunk
            store(data, recipients)
            say("250-queued\r\n", "250 ok\r\n")
        elif upper == "QUIT":
            say("221-bye\r\n", "221 closing\r\n")
            return
        else:
            say("500 what\r\n")


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
held = []
while True:
    conn, _ = listener.accept()
    if mode == "silent":
        held.append(conn)
        continue
    threading.Thread(target=lambda c=conn: (serve(c), c.close()), daemon=True).start()
