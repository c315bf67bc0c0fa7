#!/usr/bin/env python3
"""Registers a serial with an IP server from a given local address, again and again.

usage: ipserver_register.py FROM SERVER:PORT SERIAL DEVICE_PORT INTERVAL_S COUNT_FILE

Each registration is one connection from FROM; COUNT_FILE holds the number of registrations sent
so far and the number the server accepted ("sent accepted"), rewritten after each one.
"""
import os
import socket
import struct
import sys
import time


def registration(serial: bytes, port: int) -> bytes:
    def field(data: bytes) -> bytes:
        return struct.pack("<I", len(data)) + data

    body = struct.pack("<II", 0, 1) + b"\x01" + b"\x00" * 4
    body += field(b"host") + field(serial) + field(b"\x00" * 6) + field(struct.pack("<H", port))
    return struct.pack("<I", len(body) + 4) + body


def main() -> None:
    source, server, serial, port, interval, count_file = sys.argv[1:7]
    host, server_port = server.rsplit(":", 1)
    message = registration(serial.encode(), int(port))
    sent = accepted = 0
    while True:
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                s.settimeout(5)
                s.bind((source, 0))
                s.connect((host, int(server_port)))
                s.sendall(message)
                reply = b""
                while len(reply) < 16:
                    chunk = s.recv(16 - len(reply))
                    if not chunk:
                        break
                    reply += chunk
                if len(reply) == 16 and reply[12] == 1:
                    accepted += 1
        except OSError:
            pass
        sent += 1
        with open(count_file + ".new", "w") as f:
            f.write(f"{sent} {accepted}\n")
        os.replace(count_file + ".new", count_file)
        time.sleep(float(interval))


if __name__ == "__main__":
    main()
