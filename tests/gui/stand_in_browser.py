#!/usr/bin/env python3
"""The system browser for the window test: opens the address it is given the way a browser
would, following redirects (the stand-in authorization page sends it back to the window's
loopback callback), and writes what it opened and what came back to standard output.

usage: stand_in_browser.py URL
"""
import sys
import urllib.error
import urllib.request

url = sys.argv[1]
print("opened " + url.split("?")[0], flush=True)
# Loopback only, whatever proxy the environment names.
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
try:
    with opener.open(url, timeout=30) as answer:
        page = answer.read().decode("utf-8", "replace")
        print(f"status {answer.status} from {answer.url.split('?')[0]}")
        print(page)
except (urllib.error.URLError, OSError) as error:
    print(f"failed: {error}")
