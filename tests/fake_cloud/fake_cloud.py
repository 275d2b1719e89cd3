#!/usr/bin/env python3
"""A fake cloud verdict service for the tests (loopback only).

Serves the service's paths (v2/version, v2/scan, v2/deep, v2/heartbeat,
v2/bwlist) over HTTPS (with --cert/--key) or plain HTTP, answers scan items
from a table of verdicts keyed by MD5, and records every request: method,
path, query, headers and the body (gunzipped when sent with Content-Encoding
gzip).

Control paths (not recorded):
  GET  /_ctl/requests   the records, as a JSON array
  POST /_ctl/reset      forget the records
  POST /_ctl/config     JSON {"table": {md5: item}, "paths": {path: {"status": n,
                        "body": text, "delay": seconds}}}; merged into the config.
                        A path entry of null removes it.
The table entry "*" answers MD5s that are not in the table; without it such
items are answered with an empty result.
"""
import argparse
import gzip
import hashlib
import ipaddress
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
RECORDS = []
CONFIG = {"table": {}, "paths": {}}
LOG_PATH = None


def record(entry):
    with LOCK:
        RECORDS.append(entry)
        if LOG_PATH:
            with open(LOG_PATH, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # keep test output quiet
        pass

    def _send(self, status, body, ctype="application/json"):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        if ctype:
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        if status != 204:
            self.wfile.write(data)
        self.close_connection = True

    def _read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    def _control(self, path, raw):
        global RECORDS
        if path == "/_ctl/requests":
            with LOCK:
                return self._send(200, json.dumps(RECORDS, ensure_ascii=False))
        if path == "/_ctl/reset":
            with LOCK:
                RECORDS = []
            return self._send(200, "{}")
        if path == "/_ctl/config":
            cfg = json.loads(raw or b"{}")
            with LOCK:
                CONFIG["table"].update(cfg.get("table", {}))
                for p, v in cfg.get("paths", {}).items():
                    if v is None:
                        CONFIG["paths"].pop(p, None)
                    else:
                        CONFIG["paths"][p] = v
            return self._send(200, "{}")
        if path == "/_ctl/ping":
            return self._send(200, "{}")
        return self._send(404, "{}")

    def _handle(self):
        url = urllib.parse.urlsplit(self.path)
        raw = self._read_body()
        if url.path.startswith("/_ctl/"):
            return self._control(url.path, raw)
        body = raw
        gzip_ok = None
        if (self.headers.get("Content-Encoding") or "").lower() == "gzip":
            try:
                body = gzip.decompress(raw)
                gzip_ok = True
            except Exception:
                gzip_ok = False
        entry = {
            "method": self.command,
            "path": url.path,
            "query": url.query,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body.decode("utf-8", "replace"),
            "body_len": len(body),
            "body_md5": hashlib.md5(body).hexdigest(),
            "raw_len": len(raw),
            "gzip_ok": gzip_ok,
            "time": time.time(),
        }
        record(entry)

        with LOCK:
            override = CONFIG["paths"].get(url.path)
            table = dict(CONFIG["table"])
        if override:
            if override.get("delay"):
                time.sleep(float(override["delay"]))
            if "status" in override:
                return self._send(int(override["status"]), override.get("body", ""))

        if url.path == "/v2/version" and self.command == "GET":
            return self._send(200, json.dumps({"app": "fake-1.0"}))
        if url.path == "/v2/scan" and self.command == "POST":
            try:
                items = json.loads(body)
            except Exception:
                return self._send(400, json.dumps({"status": 400, "message": "bad scan body"}))
            answer = []
            for it in items:
                v = table.get(it.get("md5"), table.get("*"))
                if v is None:
                    v = {"result": ""}
                answer.append({"index": it.get("index"), "md5": it.get("md5"), "result": v.get("result", ""),
                               "catagory": v.get("catagory", ""), "lang": v.get("lang", ""),
                               "rule": v.get("rule", it.get("rule", ""))})
            return self._send(200, json.dumps(answer, ensure_ascii=False))
        if url.path in ("/v2/deep", "/v2/heartbeat") and self.command == "POST":
            return self._send(200, json.dumps({"status": 0, "message": "ok"}))
        if url.path == "/v2/bwlist" and self.command == "POST":
            return self._send(200, json.dumps({"b": [], "w": []}))
        return self._send(404, json.dumps({"status": 404, "message": "not found"}))

    do_GET = _handle
    do_POST = _handle


def main():
    global LOG_PATH
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--port-file")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--table", help="JSON file: {md5: {result, catagory, lang, rule}}")
    ap.add_argument("--log", help="append every record to this JSON-lines file")
    a = ap.parse_args()
    if not ipaddress.ip_address(a.host).is_loopback:
        sys.exit("fake_cloud: refusing to listen on a non-loopback address")
    LOG_PATH = a.log
    if a.table:
        with open(a.table, encoding="utf-8") as f:
            CONFIG["table"].update(json.load(f))
    srv = ThreadingHTTPServer((a.host, a.port), Handler)
    srv.daemon_threads = True
    if a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    port = srv.server_address[1]
    if a.port_file:
        tmp = a.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(port))
        os.replace(tmp, a.port_file)
    srv.serve_forever()


if __name__ == "__main__":
    main()
