#!/usr/bin/env python3
"""The web player in a real browser (headless chromium driven by selenium), against the
native build: the page's trace equals ZarnPlay's ZARNPLAY_TRACE and its sound checksum
the PCM of `zrn decode`, played as fast as it decodes and at the movie's rate; the
pictures drawn (WebGL and 2D) are the pixels `zrn decode --png` writes, with the
movie's alpha and scaling mode; seeks land on their frame; the keys, the track choice
and a dropped file work; a file that is not a movie, or is damaged, gives its message;
a screenshot of the page shows the picture.

    python3 tests/web/browser_test.py --site build/web --native build/release
"""
import argparse
import contextlib
import functools
import http.server
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

ARGS = None


# ---- Files the native build makes and reads ----------------------------------------

def read_png(data):
    """RGB or RGBA rows of an 8-bit, non-interlaced PNG: (width, height, channels, bytes)."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    at, idat = 8, b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and interlace == 0 and colour in (2, 6)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    out = bytearray(stride * height)
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out[y * stride:(y + 1) * stride] = line
        previous = line
    return width, height, channels, bytes(out)


def read(path, mode='rb'):
    with open(path, mode) as f:
        return f.read()


def y4m_luma_crcs(path):
    """The CRC-32 of every frame's luma plane of a YUV4MPEG2 stream (4:2:0)."""
    data = read(path)
    header_end = data.index(b'\n')
    words = data[:header_end].split()
    width = int(next(w[1:] for w in words if w.startswith(b'W')))
    height = int(next(w[1:] for w in words if w.startswith(b'H')))
    frame = width * height + 2 * ((width + 1) // 2) * ((height + 1) // 2)
    crcs, at = [], header_end + 1
    while at < len(data):
        at = data.index(b'\n', at) + 1
        crcs.append(zlib.crc32(data[at:at + width * height]))
        at += frame
    return crcs


def wav_pcm(path):
    data = read(path)
    at = data.index(b'data')
    size = struct.unpack('<I', data[at + 4:at + 8])[0]
    return data[at + 8:at + 8 + size]


def write_wav(path, rate, channels, seconds, frequency):
    frames = int(rate * seconds)
    samples = bytearray()
    for i in range(frames):
        v = int(12000 * math.sin(2 * math.pi * frequency * i / rate))
        samples += struct.pack('<h', v) * channels
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVEfmt ')
        f.write(struct.pack('<IHHIIHH', 16, 1, channels, rate, rate * 2 * channels, 2 * channels, 16))
        f.write(b'data' + struct.pack('<I', len(samples)) + samples)


def write_y4m_with_alpha(path, width, height, frames):
    """Moving colour bands with a soft round alpha mask, as 4:4:4 with alpha."""
    with open(path, 'wb') as f:
        f.write(b'YUV4MPEG2 W%d H%d F15:1 Ip A1:1 C444alpha\n' % (width, height))
        for k in range(frames):
            # Luma over the whole range, where the conversion limits it too.
            y = bytes(((x * 5 + r * 3 + 7 * k) % 256) for r in range(height) for x in range(width))
            u = bytes((90 + (x + 2 * k) % 80) for r in range(height) for x in range(width))
            v = bytes((100 + (r * 2 + k) % 70) for r in range(height) for x in range(width))
            a = bytearray()
            for r in range(height):
                for x in range(width):
                    d = math.hypot(x - width / 2, r - height / 2) / (min(width, height) / 2)
                    a.append(255 if d < 0.6 else 0 if d > 0.95 else int(255 * (0.95 - d) / 0.35))
            f.write(b'FRAME\n' + y + u + v + bytes(a))


def run(*command, env=None):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, env=env, timeout=300)


class Movies:
    """The movies of the tests, with what the native build makes of them."""

    def __init__(self, native, folder):
        self.folder = folder
        self.zrn = os.path.join(native, 'tools', 'zrn')
        join = functools.partial(os.path.join, folder)
        run(os.path.join(native, 'tests', 'fixtures', 'zarn_write_sample'), join('sample.zrn'))
        run(self.zrn, 'decode', join('sample.zrn'), '--video', join('sample.y4m'), '--audio', join('sample.wav'),
            '--png', join('sample_png'))
        self.sample_crcs = y4m_luma_crcs(join('sample.y4m'))
        self.sample_pcm = wav_pcm(join('sample.wav'))
        self.sample_trace = self.native_trace(native, 'sample.zrn')

        # Two tracks of different tones, ids 4 and 9.
        write_wav(join('low.wav'), 22050, 1, 2.0, 330)
        write_wav(join('high.wav'), 11025, 2, 2.0, 880)
        write_y4m_with_alpha(join('bands.y4m'), 96, 64, 30)
        run(self.zrn, 'encode', join('bands.y4m'), '--no-alpha', '--audio', join('low.wav'), '--track-id', '4',
            '--audio', join('high.wav'), '--track-id', '9', '-o', join('tracks.zrn'), '--quiet')
        run(self.zrn, 'decode', join('tracks.zrn'), '--track', '9', '--audio', join('tracks9.wav'))
        self.track9_pcm = wav_pcm(join('tracks9.wav'))

        # Alpha and a doubling scaling mode; one that skips every other row; gray with
        # alternate lines.
        for name, options in (('alpha', ['--scale', 'double']), ('skip', ['--scale', 'double-height-skip']),
                              ('gray', ['--scale', 'alternate-lines', '--gray', '--no-alpha'])):
            run(self.zrn, 'encode', join('bands.y4m'), *options, '-o', join(name + '.zrn'), '--quiet',
                '--key-interval', '10')
            run(self.zrn, 'decode', join(name + '.zrn'), '--png', join(name + '_png'))

        with open(join('not-a-movie.zrn'), 'wb') as f:
            f.write(b'<html>this is a page, not a movie</html>')
        sample = read(join('sample.zrn'))
        with open(join('damaged.zrn'), 'wb') as f:
            f.write(sample[:len(sample) // 2])

    def native_trace(self, native, name):
        """ZarnPlay's trace of the movie, played headless as fast as it decodes."""
        trace = os.path.join(self.folder, name + '.trace')
        env = dict(os.environ, SDL_VIDEODRIVER='offscreen', SDL_AUDIODRIVER='dummy', ZARNPLAY_TRACE=trace,
                   HOME=self.folder, XDG_CONFIG_HOME=self.folder)
        subprocess.run([os.path.join(native, 'player', 'ZarnPlay'), '/F', name], cwd=self.folder, env=env,
                       check=True, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return read(trace, 'r').splitlines()

    def png(self, name, frame):
        """Frame `frame` (1-based) as zrn decode --png writes it."""
        with open(os.path.join(self.folder, name + '_png', 'frame_%06d.png' % (frame - 1)), 'rb') as f:
            return read_png(f.read())


# ---- The browser and the page --------------------------------------------------------

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_browser():
    options = Options()
    for argument in ('--headless=new', '--autoplay-policy=no-user-gesture-required', '--enable-unsafe-swiftshader',
                     '--window-size=900,900', '--mute-audio'):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')  # chromium refuses to run as root otherwise
    chromium = shutil.which('chromium')
    if chromium:
        options.binary_location = chromium
    driver = shutil.which('chromedriver') or '/usr/bin/chromedriver'
    return webdriver.Chrome(service=Service(driver), options=options)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='zarn-browser-')
        cls.movies = Movies(ARGS.native, cls.work)
        for name in os.listdir(ARGS.site):
            if name.endswith(('.html', '.js', '.wasm')):
                shutil.copy(os.path.join(ARGS.site, name), cls.work)
        cls.server = serve(cls.work)
        cls.base = 'http://127.0.0.1:%d/' % cls.server.server_address[1]
        cls.browser = start_browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def open(self, query):
        self.browser.get(self.base + 'index.html?' + query)

    def js(self, script, *args):
        return self.browser.execute_script(script, *args)

    def wait_for(self, script, timeout=30, *args):
        end = time.time() + timeout
        while time.time() < end:
            value = self.js(script, *args)
            if value:
                return value
            time.sleep(0.05)
        self.fail('timed out waiting for: ' + script)

    @contextlib.contextmanager
    def without_offscreen_canvas(self):
        """Pages opened meanwhile see a browser that cannot hand a canvas over to a
        worker: the page draws the pictures itself."""
        script = self.browser.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {
            'source': 'delete HTMLCanvasElement.prototype.transferControlToOffscreen;'})
        try:
            yield
        finally:
            self.browser.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script['identifier']})

    def traced(self, query, timeout=60, clock=None, drawn_by=None):
        """The page's trace lines and its sound line once the trace has ended (and what
        clocked the pictures meanwhile, and who drew them)."""
        self.open(query + '&trace=1')
        if clock:
            self.assertEqual(self.wait_for("return document.getElementById('player').frame > 1 && "
                                           "document.getElementById('player').clockKind"), clock)
        if drawn_by:
            self.assertEqual(self.js("return document.getElementById('player').drawnBy"), drawn_by)
        self.wait_for("return /exit \\d/.test(document.getElementById('zarn-trace').textContent)", timeout)
        trace = self.js("return document.getElementById('zarn-trace').textContent").splitlines()
        sound = self.js("return document.getElementById('zarn-sound-trace').textContent").strip()
        return trace, sound

    def player_ready(self, query):
        """Opens the page on a movie and waits until its first picture shows."""
        self.open(query)
        self.wait_for("const p = document.getElementById('player'); return p.frameCount > 0 && p.frame > 0")

    def message(self):
        return self.js("const m = document.getElementById('player').shadowRoot.querySelector('.message');"
                       "return m.hidden ? '' : m.textContent")

    def picture(self):
        """The drawn picture's RGBA rows and its size."""
        data = self.js("return document.getElementById('player').readPicture().then((rows) => {"
                       "let s = ''; for (let i = 0; i < rows.length; i += 8192) "
                       "s += String.fromCharCode.apply(null, rows.subarray(i, i + 8192)); return btoa(s); })")
        import base64
        return base64.b64decode(data)

    def seek_and_wait(self, frame):
        self.js("const p = document.getElementById('player'); window.seeked = 0;"
                "p.addEventListener('seeked', (e) => { window.seeked = e.detail.frame; }, { once: true });"
                "p.seekToFrame(arguments[0]);", frame)
        return self.wait_for("return window.seeked")

    def expect_pixels(self, drawn, name, frame, premultiplied):
        """The drawn RGBA equals zrn decode's picture of the frame (opaque black where
        the scaling mode skips rows, which the PNG leaves black too)."""
        width, height, channels, png = self.movies.png(name, frame)
        self.assertEqual(len(drawn), width * height * 4)
        worst = 0
        for i in range(width * height):
            alpha = png[i * channels + 3] if channels == 4 else 255
            for c in range(3):
                want = png[i * channels + c]
                if premultiplied:
                    want = (want * alpha + 127) // 255
                elif alpha == 0:
                    continue  # no colour to compare under full transparency
                got = drawn[4 * i + c]
                tolerance = 0 if alpha == 255 else 1 if premultiplied else 255 // alpha + 1
                worst = max(worst, abs(got - want) - tolerance + 1)
                if abs(got - want) > tolerance:
                    self.fail('%s frame %d pixel %d channel %d: %d, zrn decode %d' % (name, frame, i, c, got, want))
            self.assertLessEqual(abs(drawn[4 * i + 3] - alpha), 1, 'alpha of pixel %d' % i)

    # ---- The tests -----------------------------------------------------------------

    def test_the_trace_equals_the_native_players_and_the_sound_zrn_decodes(self):
        expected_sound = 'sound %d %08x' % (len(self.movies.sample_pcm), zlib.crc32(self.movies.sample_pcm))
        frames = ['frame %d %08x' % (n + 1, crc) for n, crc in enumerate(self.movies.sample_crcs)]
        for query, what, clock, drawn_by in (
                ('movie=sample.zrn&fast=1&renderer=webgl', 'as fast as it decodes', 'fast', 'worker'),
                ('movie=sample.zrn&fast=1&renderer=2d', 'on a 2D canvas', 'fast', 'worker'),
                ('movie=sample.zrn', 'at its rate, clocked by the sound', 'sound', 'worker'),
                ('movie=sample.zrn', 'drawn by the page, where a canvas cannot be handed over', 'sound', 'page')):
            with self.subTest(what), (self.without_offscreen_canvas() if drawn_by == 'page' else contextlib.nullcontext()):
                trace, sound = self.traced(query, clock=clock, drawn_by=drawn_by)
                self.assertEqual(trace, self.movies.sample_trace)
                self.assertEqual(trace[1:-1], frames)
                self.assertEqual(sound, expected_sound)

    def test_webgl_draws_where_a_graphics_processor_does_it(self):
        self.player_ready('movie=sample.zrn')
        accelerated = self.js("const c = document.createElement('canvas'), o = {failIfMajorPerformanceCaveat: true};"
                              "const gl = c.getContext('webgl2', o) || c.getContext('webgl', o);"
                              "const i = gl && gl.getExtension('WEBGL_debug_renderer_info');"
                              "return !!gl && !/swiftshader|llvmpipe|softpipe|software|basic render/i"
                              ".test(i ? gl.getParameter(i.UNMASKED_RENDERER_WEBGL) : '')")
        self.assertEqual(self.js("return document.getElementById('player').renderer"),
                         'webgl' if accelerated else '2d')

    def test_the_track_chosen_plays_its_sound(self):
        trace, sound = self.traced('movie=tracks.zrn&fast=1&track=9')
        self.assertEqual(trace[-1], 'exit 0')
        self.assertEqual(sound, 'sound %d %08x' % (len(self.movies.track9_pcm), zlib.crc32(self.movies.track9_pcm)))
        # The choice in the controls: both tracks, the one playing selected.
        self.player_ready('movie=tracks.zrn&track=9')
        options = self.js("return [...document.getElementById('player').shadowRoot.querySelectorAll('.track option')]"
                          ".map((o) => o.textContent + (o.selected ? ' *' : ''))")
        self.assertEqual(options, ['Track 4 (22050 Hz, mono)', 'Track 9 (11025 Hz, stereo) *', 'No sound'])
        self.js("document.getElementById('player').selectTrack(4)")
        self.wait_for("return document.getElementById('player').track === 4")

    def test_seeks_land_on_the_frame_asked_for(self):
        self.player_ready('movie=sample.zrn&checksums=1')
        for frame in (30, 2, 45, 16, 15, 1, 23):
            with self.subTest(frame=frame):
                self.assertEqual(self.seek_and_wait(frame), frame)
                crc = self.js("return document.getElementById('player').frameCrc")
                self.assertEqual(crc, self.movies.sample_crcs[frame - 1])
        # By time: 1.5 s is frame 23 at 15 frames a second.
        self.js("window.seeked = 0; const p = document.getElementById('player');"
                "p.addEventListener('seeked', (e) => { window.seeked = e.detail.frame; }, { once: true });"
                "p.currentTime = 1.5")
        self.assertEqual(self.wait_for("return window.seeked"), 23)
        self.assertAlmostEqual(self.js("return document.getElementById('player').currentTime"), 22 / 15)

    def test_the_pictures_are_the_pixels_zrn_decode_writes(self):
        cases = [(renderer, name, 'worker') for renderer in ('webgl', '2d') for name in ('sample', 'alpha', 'skip', 'gray')]
        cases += [(renderer, 'alpha', 'page') for renderer in ('webgl', '2d')]
        for renderer, name, drawn_by in cases:
            with self.subTest(renderer=renderer, movie=name, drawn_by=drawn_by), \
                    (self.without_offscreen_canvas() if drawn_by == 'page' else contextlib.nullcontext()):
                query = 'movie=%s.zrn&renderer=%s' % (name, renderer)
                self.player_ready(query)
                self.assertEqual(self.js("const p = document.getElementById('player'); return [p.renderer, p.drawnBy]"),
                                 [renderer, drawn_by])
                self.assertEqual(self.seek_and_wait(7), 7)
                self.expect_pixels(self.picture(), name, 7, premultiplied=renderer == 'webgl')

    def test_the_desktop_players_keys(self):
        self.player_ready('movie=sample.zrn')
        player = "document.getElementById('player')"
        element = self.browser.find_element(By.ID, 'player')
        key = element.send_keys  # keys typed, as the viewer types them
        key(' ')
        self.wait_for("return !%s.paused" % player)
        key(' ')
        self.wait_for("return %s.paused" % player)
        self.js(player + ".seekToFrame(5)")
        self.wait_for("return %s.frame === 5" % player)
        key(Keys.ARROW_RIGHT)
        self.wait_for("return %s.frame === 16" % player)
        key(Keys.ARROW_RIGHT)
        self.wait_for("return %s.frame === 31" % player)
        key(Keys.ARROW_LEFT)
        self.wait_for("return %s.frame === 16" % player)
        key(Keys.ENTER)
        self.wait_for("return %s.frame === 17" % player)
        self.assertFalse(self.js("return %s.muted" % player))
        key('m')
        self.assertTrue(self.js("return %s.muted" % player))
        key('f')
        self.wait_for("return document.fullscreenElement === %s" % player, 5)
        key('f')
        self.wait_for("return document.fullscreenElement === null", 5)

    def test_a_dropped_file_plays(self):
        self.player_ready('movie=sample.zrn')
        self.js("window.loaded = 0; const p = document.getElementById('player');"
                "p.addEventListener('loadedmetadata', () => { window.loaded = p.frameCount; });"
                "fetch('tracks.zrn').then((r) => r.arrayBuffer()).then((bytes) => {"
                "  const drop = new DataTransfer(); drop.items.add(new File([bytes], 'tracks.zrn'));"
                "  document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: drop, bubbles: true}));"
                "});")
        self.assertEqual(self.wait_for("return window.loaded"), 30)

    def test_a_player_taken_out_of_the_page_and_put_back_plays_again(self):
        self.player_ready('movie=sample.zrn')
        self.js("const p = document.getElementById('player'); p.src = 'sample.zrn'; window.again = 0;"
                "p.addEventListener('loadedmetadata', () => { window.again = p.frameCount; });"
                "const home = p.parentNode, after = p.nextSibling; p.remove(); home.insertBefore(p, after);")
        self.assertEqual(self.wait_for("return window.again"), 45)
        self.wait_for("return document.getElementById('player').frame === 1")

    def test_a_page_left_lets_its_sound_go_and_plays_on_with_a_new_one_when_come_back_to(self):
        self.player_ready('movie=sample.zrn')
        player = "document.getElementById('player')"
        self.js(player + ".play()")
        self.wait_for("const p = %s; return p.clockKind === 'sound' && p.frame >= 5" % player)
        self.js("window.context = %s.audio.context;"
                "window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true }))" % player)
        self.assertTrue(self.js("return %s.paused" % player))
        self.wait_for("return window.context.state === 'closed'")
        left_at = self.js("return %s.frame" % player)
        self.js(player + ".play()")
        self.wait_for("const p = %s; return p.clockKind === 'sound' && p.frame >= %d" % (player, left_at + 5))
        self.assertTrue(self.js("const c = %s.audio.context; return c !== window.context && c.state === 'running'"
                                % player))

    def test_what_is_not_a_movie_or_is_damaged_says_so(self):
        for name, reason in (('not-a-movie.zrn', 'Not a Zarn file.'), ('damaged.zrn', 'The file is damaged.'),
                             ('missing.zrn', 'could not be loaded (HTTP 404)')):
            with self.subTest(name):
                trace, sound = self.traced('movie=' + name)
                self.assertEqual(trace, ['exit 1'])
                self.assertIn(reason, self.message())
                self.assertIn(name, self.message())

    def test_a_screenshot_shows_the_picture(self):
        self.player_ready('movie=sample.zrn')
        self.seek_and_wait(1)
        box = self.js("const r = document.getElementById('player').shadowRoot.querySelector('canvas')"
                      ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height, devicePixelRatio]")
        width, height, channels, shot = read_png(self.browser.get_screenshot_as_png())
        _, _, png_channels, png = self.movies.png('sample', 1)
        left, top, w, h, scale = box
        # Points of the picture away from edges, where scaling keeps the colour.
        for fx, fy in ((0.1, 0.1), (0.5, 0.2), (0.85, 0.9), (0.3, 0.7)):
            x, y = int((left + fx * w) * scale), int((top + fy * h) * scale)
            got = shot[(y * width + x) * channels:(y * width + x) * channels + 3]
            px, py = int(fx * 160), int(fy * 120)
            want = png[(py * 160 + px) * png_channels:(py * 160 + px) * png_channels + 3]
            for g, e in zip(got, want):
                self.assertLessEqual(abs(g - e), 24, 'screenshot at %.2f, %.2f: %s, picture %s' % (fx, fy, list(got), list(want)))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True, help='the built site (scripts/web.sh)')
    parser.add_argument('--native', required=True, help='a release build with zrn, ZarnPlay and the sample writer')
    ARGS, rest = parser.parse_known_args()
    ARGS.site = os.path.abspath(ARGS.site)
    ARGS.native = os.path.abspath(ARGS.native)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
