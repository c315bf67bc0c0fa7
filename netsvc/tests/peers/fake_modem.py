"""A GSM modem on a pty: prints the pty's name, then answers AT commands until killed.
Each received PDU is appended to <log> as "<CMGS length> <PDU hex>".
Destinations ending in 0000 get "+CMS ERROR: 500", ending in 1111 a plain "ERROR",
ending in 2222 no answer at all."""
import os
import sys
import tty

log = sys.argv[1]
master, slave = os.openpty()
tty.setraw(master)
print(os.ttyname(slave), flush=True)


def say(text):
    os.write(master, text.encode())


def destination(pdu):
    sca = int(pdu[0:2], 16)
    at = 2 + 2 * sca + 4  # first octet and message reference
    digits = int(pdu[at:at + 2], 16)
    at += 4
    swapped = pdu[at:at + digits + digits % 2]
    out = "".join(swapped[i + 1] + swapped[i] for i in range(0, len(swapped), 2))
    return out[:digits]


buffer = b""
pdu_mode = None
while True:
    data = os.read(master, 4096)
    if not data:
        break
    buffer += data
    while True:
        if pdu_mode is not None:
            end = buffer.find(b"\x1a")
            if end < 0:
                break
            pdu = buffer[:end].decode()
            buffer = buffer[end + 1:]
            with open(log, "a") as f:
                f.write("%d %s\n" % (pdu_mode, pdu))
            pdu_mode = None
            dest = destination(pdu)
            if dest.endswith("0000"):
                say("\r\n+CMS ERROR: 500\r\n")
            elif dest.endswith("1111"):
                say("\r\nERROR\r\n")
            elif not dest.endswith("2222"):
                say("\r\n+CMGS: 17\r\n\r\nOK\r\n")
            continue
        end = buffer.find(b"\r")
        if end < 0:
            break
        command = buffer[:end].replace(b"\0", b"").replace(b"\x1a", b"").decode().strip()
        buffer = buffer[end + 1:]
        if not command:
            continue
        if command.startswith("AT+CMGS="):
            pdu_mode = int(command[8:])
            say("\r\n> ")
        elif command == "AT+CSCA?":
            say('\r\n+CSCA: "+8613800100500",145\r\n\r\nOK\r\n')
        elif command.startswith("AT"):
            say("\r\nOK\r\n")
        else:
            say("\r\nERROR\r\n")
