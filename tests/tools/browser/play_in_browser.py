#!/usr/bin/env python3
"""Plays a WebM file in headless Chromium's <video> element and checks what it reports.

usage: play_in_browser.py FILE.webm --duration S --width W --height H [--alpha] [--chromium PATH]

Serves the file and a small page on 127.0.0.1, starts Chromium on the page, and waits for
the page to post what the element said: its duration, its picture size, whether it
played to the end (and where it stopped), and the lowest and highest alpha of its first
picture drawn into a canvas. Exit code 0 when it played to the end with the expected
duration (within a frame or two) and size, and with --alpha when the first picture is
transparent in places and opaque in others; 77 when Chromium is not installed (the test
is then skipped); 1 otherwise.
"""
import argparse
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

PAGE = """<!doctype html><html><body><video id="v" muted playsinline></video><script>
const v = document.getElementById('v');
const report = (what) => { fetch('/result', {method: 'POST', body: JSON.stringify(what)}); };
let info = {};
v.onloadedmetadata = () => {
  info.duration = v.duration; info.width = v.videoWidth; info.height = v.videoHeight;
};
// The alpha of the first picture the element presents, as the page sees it. The picture
// is read in the element's own call for a presented frame: at 'loadeddata' the frame is
// decoded, but on a busy machine it may not yet be there to draw, and the canvas stays
// empty (alpha 0 everywhere).
const readAlpha = () => {
  const c = document.createElement('canvas');
  c.width = v.videoWidth; c.height = v.videoHeight;
  const g = c.getContext('2d');
  g.drawImage(v, 0, 0);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  let low = 255, high = 0;
  for (let i = 3; i < d.length; i += 4) { low = Math.min(low, d[i]); high = Math.max(high, d[i]); }
  info.alphaLow = low; info.alphaHigh = high;
};
v.onloadeddata = () => {
  if (v.requestVideoFrameCallback) {
    v.requestVideoFrameCallback(readAlpha);
  } else {
    readAlpha();
  }
  v.play().catch((e) => report({error: 'play: ' + e}));
};
v.onended = () => { info.ended = true; info.time = v.currentTime;
  info.decodedFrames = v.getVideoPlaybackQuality ? v.getVideoPlaybackQuality().totalVideoFrames : -1;
  report(info); };
v.onerror = () => report({error: v.error ? v.error.code + ' ' + v.error.message : 'unknown'});
v.src = '/movie.webm';
</script></body></html>"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("movie")
    parser.add_argument("--duration", type=float, required=True)
    parser.add_argument("--width", type=int, required=True)
    parser.add_argument("--height", type=int, required=True)
    parser.add_argument("--tolerance", type=float, default=0.1)
    parser.add_argument("--alpha", action="store_true")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "")
    parser.add_argument("--seconds", type=float, default=90)
    args = parser.parse_args()
    if not args.chromium or not os.path.exists(args.chromium):
        print("chromium is not installed: skipped")
        return 77
    with open(args.movie, "rb") as f:
        movie = f.read()
    result = {}
    done = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def do_GET(self):
            if self.path.startswith("/play.html"):
                body, kind = PAGE.encode(), "text/html"
            elif self.path == "/movie.webm":
                body, kind = movie, "video/webm"
            else:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            result.update(json.loads(self.rfile.read(length) or b"{}"))
            self.send_response(204)
            self.end_headers()
            done.set()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = tempfile.mkdtemp(prefix="zarn-chromium-")
    url = "http://127.0.0.1:%d/play.html" % server.server_address[1]
    browser = subprocess.Popen(
        [args.chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--autoplay-policy=no-user-gesture-required", "--user-data-dir=" + profile, url],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        finished = done.wait(args.seconds)
    finally:
        browser.kill()
        browser.wait()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    print(json.dumps(result))
    if not finished:
        print("the browser did not finish playing within %g s" % args.seconds)
        return 1
    problems = []
    if "error" in result:
        problems.append("the browser reports an error: " + result["error"])
    else:
        if abs(result.get("duration", -1) - args.duration) > args.tolerance:
            problems.append("duration %s, expected %g" % (result.get("duration"), args.duration))
        if (result.get("width"), result.get("height")) != (args.width, args.height):
            problems.append("size %sx%s, expected %dx%d" % (result.get("width"), result.get("height"),
                                                            args.width, args.height))
        if not result.get("ended") or abs(result.get("time", -1) - args.duration) > args.tolerance:
            problems.append("it did not play to the end")
        if args.alpha and "alphaLow" not in result:
            problems.append("no picture was presented before the end")
        elif args.alpha and not (result["alphaLow"] < 64 and result["alphaHigh"] > 192):
            problems.append("the first picture shows no alpha (%s to %s)" % (result.get("alphaLow"),
                                                                           result.get("alphaHigh")))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
