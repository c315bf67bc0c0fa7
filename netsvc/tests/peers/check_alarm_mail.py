"""Checks an alarm mail: check_alarm_mail.py <mail file> <pictures>
One multipart message; the text lists the notices; each attachment is a whole JPEG."""
import email
import email.policy
import sys

raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
if not msg.is_multipart():
    sys.exit("not multipart")
parts = list(msg.iter_parts())
text = parts[0].get_payload(decode=True).decode("gbk")
print(text)
pictures = parts[1:]
if len(pictures) != int(sys.argv[2]):
    sys.exit("%d pictures" % len(pictures))
for p in pictures:
    data = p.get_payload(decode=True)
    if not (data.startswith(b"\xff\xd8") and data.rstrip(b"\0").endswith(b"\xff\xd9")):
        sys.exit("attachment %s is no JPEG" % p.get_filename())
    if not p.get_filename().endswith(".jpg"):
        sys.exit("name %s" % p.get_filename())
print("pictures ok:", len(pictures))
