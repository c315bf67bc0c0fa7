"""DynDNS-style update and check-IP answers over HTTP. Prints its port; appends every request
(request line and headers) to <log>, one blank line after each.
  /nic/update -> body "<reply word>\n" (argv[2], "good 1.2.3.4" by default)
  /           -> the check-IP page with the address argv[3] (1.2.3.4 by default)"""
import http.server
import sys

log = sys.argv[1]
reply = sys.argv[2] if len(sys.argv) > 2 else "good 1.2.3.4"
address = sys.argv[3] if len(sys.argv) > 3 else "1.2.3.4"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        with open(log, "a") as f:
            f.write(self.requestline + "\n" + str(self.headers) + "\n")
        if self.path.startswith("/nic/update"):
            body = reply + "\n"
        else:
            body = "<html><head><title>Current IP Check</title></head><body>Current IP Address: %s</body></html>" % address
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
