#!/usr/bin/env python3
"""Static HTTPS file server for the update and version tests.

Serves the files below ROOT on 127.0.0.1 (port 0 = any free port, written to
PORTFILE once listening) and appends every requested path to LOG.

    serve.py ROOT CERT KEY PORTFILE LOG
"""
import http.server
import os
import ssl
import sys

root, cert, key, portfile, log = sys.argv[1:6]


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **kw):
        super().__init__(*a, directory=root, **kw)

    def do_GET(self):
        with open(log, "a") as f:
            f.write(self.path + "\n")
        super().do_GET()

    def log_message(self, *a):
        pass


srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
tmp = portfile + ".tmp"
with open(tmp, "w") as f:
    f.write(str(srv.server_address[1]))
os.rename(tmp, portfile)
srv.serve_forever()
