#!/usr/bin/python3
"""A real HTTP server standing in for an SMS gateway, on 127.0.0.1 only.

Every request is kept in DIR/requests.jsonl: the method, the path and the
form fields of the query or the body, decoded as UTF-8. The path decides the
answer: /deny... is a 403, /busy... a 200 whose body says it was not taken,
/mute... is kept and then never answered (for MUTE_SECONDS), anything
else a 202 "0: Accepted for delivery". Prints "ready PORT";
runs until stdin closes.
"""
import argparse
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

MUTE_SECONDS = 4


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    args = parser.parse_args()
    lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        def answer(self, body_text):
            url = urlsplit(self.path)
            fields = parse_qs(url.query, encoding="utf-8", errors="strict")
            if body_text:
                fields.update(parse_qs(body_text, encoding="utf-8", errors="strict"))
            with lock, open(os.path.join(args.dir, "requests.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps({"method": self.command, "path": url.path,
                                    "fields": {k: v[0] for k, v in fields.items()}},
                                   ensure_ascii=False) + "\n")
            if url.path.startswith("/mute"):
                time.sleep(MUTE_SECONDS)
                return
            if url.path.startswith("/deny"):
                status, reply = 403, b"Forbidden"
            elif url.path.startswith("/busy"):
                status, reply = 200, b"3: Queue full"
            else:
                status, reply = 202, b"0: Accepted for delivery"
            self.send_response(status)
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def do_GET(self):
            self.answer("")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            self.answer(self.rfile.read(length).decode("ascii"))

        def log_message(self, *unused):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
