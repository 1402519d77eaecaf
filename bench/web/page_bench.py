#!/usr/bin/env python3
"""The web player's figures, side by side in one run, each pinned to one core:

- decoding and converting every frame of the demo movie into RGBA, natively (bench_web)
  and in headless chromium (bench.html, with the vector conversion and the portable one);
- playing it at its rate in the page (clocked by the sound): frames passed over, and
  the processor time each thread of chromium's renderer and gpu processes took, as a
  share of one core, beside the same page with the movie paused and beside the browser's
  own <video> element playing the movie exported by `zrn export` (VP9 and Opus);
- the page's weight: its files compressed (gzip -9) as a web server sends them.

With --beside, another build of the site (an earlier version's, say) plays the movie in
the same run, in turns with this one (--rounds turns), so that a change's effect on the
processor time is seen under the same load.

    python3 bench/web/page_bench.py --site build/web --native build/release [--core 3]
        [--beside OTHER_SITE [--rounds N]]
"""
import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', 'tests', 'web'))
from browser_test import serve, start_browser  # noqa: E402

TICKS = os.sysconf('SC_CLK_TCK')


def native_figures(native, movie, core):
    output = subprocess.run(['taskset', '-c', str(core), os.path.join(native, 'bench', 'web', 'bench_web'),
                             '--benchmark_filter=BM_Decode'], env=dict(os.environ, ZARN_BENCH_MOVIE=movie),
                            check=True, capture_output=True, text=True).stdout
    figures = {}
    for name, key in (('BM_DecodeAndRgba', 'decode+rgba'), ('BM_DecodeOnly', 'decode')):
        m = re.search(name + r'\S*\s.*frames_per_s=([0-9.]+)(k?)/s x_real_time=([0-9.]+)', output)
        fps = float(m.group(1)) * (1000 if m.group(2) else 1)
        figures[key] = (1000 / fps, float(m.group(3)))
    return figures


def thread_seconds(root_pid):
    """Processor seconds of every thread of chromium's renderer and gpu processes below
    root_pid, by (process kind, thread name)."""
    children = {}
    for pid in os.listdir('/proc'):
        if pid.isdigit():
            try:
                with open('/proc/%s/stat' % pid) as f:
                    children.setdefault(int(f.read().rsplit(')', 1)[1].split()[1]), []).append(int(pid))
            except OSError:
                pass
    found, todo = [], [root_pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    seconds = {}
    for pid in found:
        try:
            with open('/proc/%d/cmdline' % pid) as f:
                kind = re.search(r'--type=([a-z-]+)', f.read().replace('\0', ' '))
            kind = kind.group(1) if kind else 'browser'
            for task in os.listdir('/proc/%d/task' % pid):
                with open('/proc/%d/task/%s/stat' % (pid, task)) as f:
                    stat = f.read()
                name = re.sub(r'\d+$', '', stat[stat.index('(') + 1:stat.rindex(')')])
                fields = stat.rsplit(')', 1)[1].split()
                key = (kind, name)
                seconds[key] = seconds.get(key, 0) + (int(fields[11]) + int(fields[12])) / TICKS
        except (OSError, ValueError):
            continue
    return seconds


def shares(root, seconds):
    """Each thread's share of one core over `seconds` of wall time, from now on."""
    before = thread_seconds(root)
    time.sleep(seconds)
    after = thread_seconds(root)
    return {key: (value - before.get(key, 0)) / seconds for key, value in after.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('--native', required=True)
    parser.add_argument('--core', type=int, default=3, help='the core everything is pinned to')
    parser.add_argument('--beside', help='another build of the site, played in turns with this one')
    parser.add_argument('--rounds', type=int, default=1, help='turns of the two sites with --beside')
    args = parser.parse_args()
    site, core = os.path.abspath(args.site), args.core
    movie = os.path.join(site, 'demo.zrn')

    print('== decoding and converting every frame into RGBA (pinned to core %d)' % core)
    native = native_figures(os.path.abspath(args.native), movie, core)
    # The site with the anchor beside it: the demo movie as WebM in a <video> element.
    folder = tempfile.mkdtemp(prefix='zarn-page-bench-')
    for name in os.listdir(site):
        os.symlink(os.path.join(site, name), os.path.join(folder, name))
    if args.beside:
        beside = os.path.join(folder, 'beside')
        os.mkdir(beside)
        for name in os.listdir(args.beside):
            os.symlink(os.path.abspath(os.path.join(args.beside, name)), os.path.join(beside, name))
        if not os.path.exists(os.path.join(beside, 'demo.zrn')):
            os.symlink(movie, os.path.join(beside, 'demo.zrn'))
    subprocess.run([os.path.join(os.path.abspath(args.native), 'tools', 'zrn'), 'export', movie, '-o',
                    os.path.join(folder, 'demo.webm')], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, 'anchor.html'), 'w') as f:
        f.write('<!DOCTYPE html><title>anchor</title><body style="background:#111">'
                '<video src="demo.webm" autoplay loop width="720"></video></body>')
    os.sched_setaffinity(0, {core})  # the browser started below inherits it
    server = serve(folder)
    base = 'http://127.0.0.1:%d/' % server.server_address[1]
    browser = start_browser()
    try:
        browser.get(base + 'bench.html?movie=demo.zrn&passes=3')
        end = time.time() + 300
        text = ''
        while time.time() < end and 'done' not in text and 'failed' not in text:
            time.sleep(0.5)
            text = browser.execute_script("return document.getElementById('zarn-bench').textContent")
        print(text.strip())
        page = {m.group(1): (float(m.group(2)), float(m.group(3)))
                for m in re.finditer(r'^(\S+) ([0-9.]+) ms/frame ([0-9.]+) x real time', text, re.M)}
        for key in ('decode+rgba', 'decode'):
            n_ms, n_x = native[key]
            p_ms, p_x = page[key]
            print('%-12s native %.3f ms/frame (%.1f x real time), browser %.3f ms/frame (%.1f x real time): '
                  'the browser takes %.2f times as long' % (key, n_ms, n_x, p_ms, p_x, p_ms / n_ms))
        print('%-12s browser portable conversion %.3f ms/frame; the vector forms take %.2f of its time'
              % ('', page['decode+rgba-portable'][0], page['decode+rgba'][0] / page['decode+rgba-portable'][0]))

        print('\n== playing the demo movie at its rate (sound clock), chromium pinned to core %d' % core)
        root = browser.service.process.pid
        player = "document.getElementById('player')"
        # First the page with the movie loaded and paused, then playing.
        def opened(page):
            browser.get(base + page)
            while not browser.execute_script('return %s.frame > 0' % player):
                time.sleep(0.02)

        def played(page, name):
            opened(page)
            browser.execute_script('%s.play()' % player)
            while browser.execute_script('return %s.frame < 2' % player):
                time.sleep(0.02)
            measured = shares(root, 18)
            stats = browser.execute_script('const p = %s; return [p.stats.presented, p.stats.dropped, p.renderer, '
                                           'p.clockKind, p.drawnBy || "page"]' % player)
            print('%-10s frames played %d, passed over %d, drawn with %s, clocked by %s, drawn by the %s'
                  % (name + ':', *stats))
            # Taken out of the page before the next: its sound goes at once. Pages left
            # with their sound running made the sixth page's audio thread take several
            # times its share.
            browser.execute_script('%s.remove()' % player)
            time.sleep(0.5)
            return measured

        opened('index.html?movie=demo.zrn')
        time.sleep(1)
        columns = {'paused': shares(root, 10)}
        if args.beside:
            for n in range(1, args.rounds + 1):
                columns['beside%d' % n] = played('beside/index.html?movie=demo.zrn', 'beside%d' % n)
                columns['this%d' % n] = played('index.html?movie=demo.zrn', 'this%d' % n)
        else:
            for renderer in ('', 'webgl', '2d'):
                name = renderer or 'playing'
                columns[name] = played('index.html?movie=demo.zrn' + ('&renderer=' + renderer if renderer else ''), name)
        # The anchor: the browser's own player on the same movie as VP9 and Opus.
        browser.get(base + 'anchor.html')
        while not browser.execute_script("const v = document.querySelector('video'); return v && v.currentTime > 0.1"):
            time.sleep(0.02)
        columns['<video>'] = shares(root, 18)
        dropped = browser.execute_script("const q = document.querySelector('video').getVideoPlaybackQuality();"
                                         "return [q.totalVideoFrames, q.droppedVideoFrames]")
        print("the browser's <video> on the movie exported by zrn export: %d frames, %d dropped" % tuple(dropped))
        names = list(columns)
        print('  %-34s' % 'thread (% of a core)' + ''.join('%9s' % n for n in names))
        keys = sorted(set().union(*columns.values()), key=lambda k: -max(c.get(k, 0) for c in columns.values()))
        totals = {}
        for key in keys:
            if key[0] not in ('renderer', 'gpu-process'):
                continue
            values = [100 * columns[n].get(key, 0) for n in names]
            totals.setdefault(key[0], [0] * len(names))
            totals[key[0]] = [t + v for t, v in zip(totals[key[0]], values)]
            if max(values) >= 0.3:
                print('  %-34s' % ('%s %s' % key) + ''.join('%9.1f' % v for v in values))
        for kind, values in totals.items():
            print('  %-34s' % ('all of the ' + kind) + ''.join('%9.1f' % v for v in values))
        if args.beside:
            for kind, values in totals.items():
                def mean(prefix):
                    return sum(v for n, v in zip(names, values) if n.startswith(prefix)) / args.rounds
                print('  %s, mean of %d turns: beside %.1f, this %.1f (%% of a core)'
                      % (kind, args.rounds, mean('beside'), mean('this')))
        print('  (the gpu process draws WebGL in software here)')
    finally:
        browser.quit()
        server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)

    print('\n== the page\'s weight, compressed (gzip -9)')
    total = 0
    for name in sorted(os.listdir(site)):
        if name.endswith(('.html', '.js', '.wasm')) and name != 'bench.html' and name != 'zarn-bench.js':
            data = open(os.path.join(site, name), 'rb').read()
            size = len(gzip.compress(data, 9))
            total += size
            print('  %-18s %8d bytes, %7d compressed' % (name, len(data), size))
    print('  %-18s %8s        %7d compressed (%.1f KB)' % ('the page', '', total, total / 1024))


if __name__ == '__main__':
    main()
