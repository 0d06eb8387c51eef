#!/usr/bin/env python3
"""Stand-ins for the online services' far ends, on 127.0.0.1 only, for the window test.

One server answers:
  GET  /manifest?version=V  an update manifest announcing version V
  GET  /auth?...            Google's authorization page: it redirects the browser back to the
                            redirect_uri of the query, with the next outcome of --sign-ins and
                            the query's state; before an accepted sign-in it first calls the
                            redirect_uri itself with a code of its own and no or a wrong state,
                            as another program on the machine could, and logs the status it got;
                            the outcome "silent" never sends the browser back
  POST /token               Google's token endpoint: checks the request (client, grant, redirect
                            address, the verifier against the challenge that /auth saw) and
                            answers with tokens, or with status 400 for the rejected code
Every request is written to the request log as one JSON line; the verifiers the token endpoint
received go to their own file, so that the test can look for them in the window's log.

usage: service_stand_ins.py WORK_FOLDER CONFIG_JSON
CONFIG_JSON: {"client_id", "client_secret", "sign_ins": [outcome, ...], "codes": {outcome: code},
              "id_token", "access_token"}; outcomes are ok, denied, rejected and silent.
The port goes to WORK_FOLDER/stand-ins.port once the server listens; it ends by itself after
ten minutes at the latest.
"""
import base64
import hashlib
import http.server
import json
import os
import sys
import threading
import urllib.error
import urllib.parse
import urllib.request

work, config = sys.argv[1], json.loads(sys.argv[2])
outcomes = list(config["sign_ins"])
challenges = []  # the code challenges of the authorization requests, in order
lock = threading.Lock()


def log_request(entry):
    with lock, open(os.path.join(work, "stand-ins.requests"), "a", encoding="utf-8") as log:
        log.write(json.dumps(entry) + "\n")


def challenge_of(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).decode("ascii").rstrip("=")


def forge(redirect_uri):
    """Answers the loopback address before the browser does, with a code that is not Google's."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    for extra in ({}, {"state": "guessed"}):
        address = redirect_uri + "?" + urllib.parse.urlencode({"code": "forged-code", **extra})
        try:
            with opener.open(address, timeout=10) as answer:
                status = answer.status
        except urllib.error.HTTPError as error:
            status = error.code
        except (urllib.error.URLError, OSError) as error:
            status = str(error)
        log_request({"method": "FORGED", "state": "state" in extra, "status": status})


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="application/json", headers=()):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        address = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(address.query))
        log_request({"method": "GET", "path": address.path, "user_agent": self.headers.get("User-Agent")})
        if address.path == "/manifest":
            version = query.get("version", "0.0.0")
            self.reply(200, json.dumps({"version": version,
                                        "download_url": "https://releases.example.invalid/Vellumor.dmg",
                                        "release_notes": "Faster spreadsheets."}))
        elif address.path == "/o/oauth2/v2/auth":
            with lock:
                outcome = outcomes.pop(0) if outcomes else "denied"
                challenges.append(query.get("code_challenge", ""))
            redirect_uri = query.get("redirect_uri", "")
            if outcome == "silent":
                self.reply(200, "<p>Choose an account</p>", "text/html")
                return
            if outcome == "denied":
                back = {"error": "access_denied", "error_description": "The user declined <consent> & left"}
            else:
                back = {"code": config["codes"][outcome], "scope": "email profile openid"}
                if outcome == "ok":
                    forge(redirect_uri)
            back["state"] = query.get("state", "")
            location = redirect_uri + "?" + urllib.parse.urlencode(back)
            self.reply(302, "", "text/plain", [("Location", location)])
        else:
            self.reply(404, '{"error": "not found"}')

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode("utf-8")))
        log_request({"method": "POST", "path": self.path, "fields": sorted(form)})
        if self.path != "/token":
            self.reply(404, '{"error": "not found"}')
            return
        verifier = form.get("code_verifier", "")
        with lock, open(os.path.join(work, "stand-ins.verifiers"), "a", encoding="ascii") as kept:
            kept.write(verifier + "\n")
            expected_challenge = challenges[-1] if challenges else None
        problems = []
        if self.headers.get("Content-Type") != "application/x-www-form-urlencoded":
            problems.append("content type")
        if form.get("client_id") != config["client_id"] or form.get("client_secret") != config["client_secret"]:
            problems.append("client")
        if form.get("grant_type") != "authorization_code":
            problems.append("grant_type")
        if not form.get("redirect_uri", "").startswith("http://127.0.0.1:"):
            problems.append("redirect_uri")
        if challenge_of(verifier) != expected_challenge:
            problems.append("the verifier does not match the challenge")
        if problems:
            self.reply(400, json.dumps({"error": "invalid_request", "error_description": ", ".join(problems)}))
        elif form.get("code") == config["codes"]["ok"]:
            self.reply(200, json.dumps({"id_token": config["id_token"], "access_token": config["access_token"],
                                        "expires_in": 3599, "token_type": "Bearer"}))
        else:
            self.reply(400, '{"error": "invalid_grant", "error_description": "Bad Request"}')


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(work, "stand-ins.port.part"), "w", encoding="ascii") as port_file:
    port_file.write(str(server.server_address[1]))
os.rename(os.path.join(work, "stand-ins.port.part"), os.path.join(work, "stand-ins.port"))
threading.Timer(600, server.shutdown).start()
server.serve_forever()
