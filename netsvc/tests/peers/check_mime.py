"""Parses a mail with Python's email package and checks it against the expectations:
check_mime.py <mail file> <subject> <to count> <attachment files...>
Prints what it found; exits 1 on the first difference."""
import email
import email.header
import email.policy
import os
import sys

path, subject, to_count = sys.argv[1], sys.argv[2], int(sys.argv[3])
expected = sys.argv[4:]
raw = open(path, "rb").read()
if b"\n" in raw.replace(b"\r\n", b""):
    sys.exit("bare LF in the message")
msg = email.message_from_bytes(raw, policy=email.policy.default)
got_subject = str(msg["Subject"])
print("subject:", got_subject)
if got_subject != subject:
    sys.exit("subject differs")
if len(msg["To"].addresses) != to_count:
    sys.exit("To has %d addresses" % len(msg["To"].addresses))
if msg.get_content_type() != "multipart/mixed" or not msg.is_multipart():
    sys.exit("not multipart/mixed")
parts = list(msg.iter_parts())
text = parts[0]
print("text:", text.get_content_type(), text.get_content_charset())
if text.get_content_type() != "text/plain":
    sys.exit("first part is not the text")
body = text.get_content()
print(body)
files = parts[1:]
if len(files) != len(expected):
    sys.exit("%d attachments, expected %d" % (len(files), len(expected)))
for part, name in zip(files, expected):
    data = part.get_payload(decode=True)
    if part.get_filename() != os.path.basename(name):
        sys.exit("attachment name %s" % part.get_filename())
    if data != open(name, "rb").read():
        sys.exit("attachment %s differs" % name)
print("attachments ok:", len(files))
