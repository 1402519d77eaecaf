#!/usr/bin/env python3
"""Whole-program mutation: the real zrn and ZarnPlay of the ASan + UBSan build run on
mutated inputs, each run bounded in time, memory and output size, as a user would run
them on a damaged or hostile file.

A run is a finding when the program ends by a signal (a crash, a hang the time limit
ended, an output beyond the size limit), when a sanitizer reports (an error, a leak, an
allocation or a resident size beyond the memory limit) or when it ends with an exit
code it does not give (zrn: 0, 1, 2; ZarnPlay: 0, 1). Each finding is kept as its
input, its command line and the end of its output under FINDINGS/<number>/.

    fuzz_programs.py --build build/asan --seconds 60 --findings DIR [--jobs N] [--seed S] [--runs R]

Run number n always gets the same input and command from the seed S, whatever the jobs;
with --runs the programs run R times (fewer when the seconds end first).
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from concurrent.futures import ThreadPoolExecutor

MEMORY_MB = 1024
OUTPUT_BYTES = 256 << 20
TIME_SECONDS = 30
# The values a damaged header is most likely to hold where a count or a size stands.
INTERESTING = [0, 1, 2, 7, 8, 15, 16, 255, 256, 4095, 4096, 4097, 16383, 16384, 16385, 65535, 65536,
               0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF, 0x40000000, 0x1000000]
# The player's switches, each run ending by itself: always as fast as possible (/F comes
# first, so a later rate is a second /F and shows the help box), no endless loop, no
# imitated slow device.
SWITCHES = ["/L2", "/L3", "/T", "/Z", "/S", "/Q", "/J", "/R", "/C", "/N", "/G", "/P", "/K", "/E", "/U7", "/I", "/A",
            "/D", "/B", "/X", "/Y", "/W", "/H", "/W-1", "/H-1", "/F30"]
NUMBERS = [0, 1, -1, 2, -2, 3, 100, 101, 107, 213, 640, -300, 100000, -9999999, 2147483647, -2147483648, 4294967295]


# --- Seeds -------------------------------------------------------------------------------

def y4m(width, height, frames, colour="420jpeg", rate="25:1", extra=""):
    header = "YUV4MPEG2 W%d H%d F%s Ip A1:1 C%s%s\n" % (width, height, rate, colour, extra)
    luma, half = width * height, ((width + 1) // 2)
    size = {"420jpeg": luma + 2 * half * ((height + 1) // 2), "422": luma + 2 * half * height, "444": 3 * luma,
            "444alpha": 4 * luma, "mono": luma}[colour]
    body = b"".join(b"FRAME\n" + bytes((i * 7 + f * 13) % 256 for i in range(size)) for f in range(frames))
    return header.encode() + body


def png(width, height, alpha):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    channels = 4 if alpha else 3
    raw = b"".join(b"\0" + bytes((x * 31 + y * 17 + c * 5) % 256 for x in range(width) for c in range(channels))
                   for y in range(height))
    head = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def wav(rate, channels, bits, frames):
    data = bytes((i * 11) % 256 for i in range(frames * channels * bits // 8))
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def make_seeds(build, folder):
    """Movies made by the project's own writers and encoder, pictures, sounds and a
    packed player: the inputs the mutations start from."""
    zrn = os.path.join(build, "tools", "zrn")
    seeds = {"movie": [], "y4m": [], "png": [], "wav": [], "webm": [], "player": []}

    def keep(kind, name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        seeds[kind].append(path)
        return path

    keep("y4m", "plain.y4m", y4m(24, 16, 3))
    keep("y4m", "alpha.y4m", y4m(20, 12, 2, "444alpha"))
    keep("y4m", "interlaced.y4m", y4m(16, 9, 2, "422", "30000:1001", " It"))
    keep("png", "rgb.png", png(12, 8, False))
    keep("png", "rgba.png", png(9, 7, True))
    keep("wav", "mono.wav", wav(22050, 1, 16, 4000))
    keep("wav", "stereo.wav", wav(8000, 2, 8, 3000))
    sample = os.path.join(folder, "sample.zrn")
    subprocess.run([os.path.join(build, "tests", "fixtures", "zarn_write_sample"), sample], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seeds["movie"].append(sample)
    for name, args in [("encoded.zrn", [seeds["y4m"][0], "--audio", seeds["wav"][0]]),
                       ("alpha.zrn", [seeds["y4m"][1], "--audio", seeds["wav"][1], "--revision", "g"])]:
        out = os.path.join(folder, name)
        subprocess.run([zrn, "encode"] + args + ["-o", out, "-q"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        seeds["movie"].append(out)
    # WebM and Matroska made by zrn export, for zrn encode's readers of them (a build
    # without WebM support has none).
    for name, args in [("exported.webm", [seeds["movie"][1]]),
                       ("exported.mkv", [seeds["movie"][2], "--codec", "vp8", "--key-interval", "1"])]:
        out = os.path.join(folder, name)
        made = subprocess.run([zrn, "export"] + args + ["-o", out, "--threads", "1"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        if made.returncode == 0:
            seeds["webm"].append(out)
    player = os.path.join(build, "player", "ZarnPlay")
    packed = os.path.join(folder, "packed")
    subprocess.run([zrn, "pack", sample, "--player", player, "--switches", "/L2", "-o", packed], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seeds["player"].append(packed)
    return seeds


# --- Mutations ---------------------------------------------------------------------------

def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        if not data:
            data = bytearray(rng.randbytes(rng.randint(1, 64)))
            continue
        choice = rng.random()
        # Headers and tables stand at the start: most changes land there.
        span = min(len(data), 512) if rng.random() < 0.7 else len(data)
        at = rng.randrange(span)
        if choice < 0.3:
            data[at] ^= 1 << rng.randrange(8)
        elif choice < 0.45:
            data[at] = rng.choice([0, 0xFF, 0x7F, 0x80, rng.randrange(256)])
        elif choice < 0.7:
            at &= ~3
            if at + 4 <= len(data):
                data[at:at + 4] = struct.pack("<I", rng.choice(INTERESTING))
        elif choice < 0.8:
            data = data[:rng.randrange(len(data) + 1)]
        elif choice < 0.9:
            piece = data[at:at + rng.randint(1, 256)]
            where = rng.randrange(len(data) + 1)
            data[where:where] = piece
        else:
            del data[at:at + rng.randint(1, 64)]
    return bytes(data)


def switches(rng):
    words = []
    for _ in range(rng.randint(0, 4)):
        switch = rng.choice(SWITCHES)
        if rng.random() < 0.5 and len(switch) == 2 and switch not in ("/L",):
            switch += str(rng.choice(NUMBERS))
        words.append(switch)
    return words


# --- Runs --------------------------------------------------------------------------------

def limited(command):
    # Outputs beyond the size limit end the program (SIGXFSZ; the shell counts in blocks
    # of 512 bytes); the address space stays free for the sanitizer's shadow memory, whose
    # own limits bound the memory.
    return ["/bin/sh", "-c", "ulimit -f %d -c 0 2>/dev/null || ulimit -f %d; exec \"$@\"" %
            (OUTPUT_BYTES // 512, OUTPUT_BYTES // 512), "sh"] + command


def environment(work):
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ("hard_rss_limit_mb=%d:max_allocation_size_mb=%d:allocator_may_return_null=0:"
                           "detect_leaks=1:abort_on_error=0:exitcode=97:handle_segv=1" % (MEMORY_MB, MEMORY_MB))
    env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1:exitcode=98"
    env["LSAN_OPTIONS"] = "exitcode=96"
    # The player headless with its software renderer (no GL driver) and no sound device.
    env["SDL_VIDEODRIVER"] = "dummy"
    env["SDL_AUDIODRIVER"] = "dummy"
    env["HOME"] = work
    env["XDG_CONFIG_HOME"] = work
    return env


def plan(rng, seeds, build, work):
    """One run: the command line and the input it reads (the mutated file)."""
    zrn = os.path.join(build, "tools", "zrn")
    player = os.path.join(build, "player", "ZarnPlay")
    out = os.path.join(work, "out")
    kind = rng.choice(["info", "info", "decode", "decode", "encode", "encode", "pack", "play", "play"])
    if kind == "encode":
        source = rng.choice(seeds["y4m"] + seeds["png"] + seeds["wav"] + seeds["webm"])
    elif kind == "pack":
        source = rng.choice(seeds["player"] + seeds["movie"])
    else:
        source = rng.choice(seeds["movie"] + (seeds["player"] if kind in ("info", "play") else []))
    with open(source, "rb") as seed:
        data = mutate(seed.read(), rng)
    extension = os.path.splitext(source)[1] or ".bin"
    target = os.path.join(work, "input" + extension)
    with open(target, "wb") as file:
        file.write(data)
    if kind == "info":
        command = [zrn, "info"] + rng.sample(["--json", "--frames"], rng.randint(0, 2)) + [target]
    elif kind == "decode":
        command = [zrn, "decode", target, "--video", out + ".y4m"]
        if rng.random() < 0.6:
            command += ["--audio", out + ".wav"]
        if rng.random() < 0.3:
            command += ["--png", out + "_png", "--scale", rng.choice(["movie", "none", "double", "double-skip"])]
        if rng.random() < 0.2:
            command += ["--alpha", out + "_alpha.y4m"]
    elif kind == "encode":
        if source.endswith(".wav"):
            command = [zrn, "encode", rng.choice(seeds["y4m"]), "--audio", target, "-o", out + ".zrn", "-q"]
        else:
            command = [zrn, "encode", target, "-o", out + ".zrn", "-q", "--preset", "fast"]
            if source in seeds["webm"] and rng.random() < 0.5:
                command += ["--audio", target]
            if rng.random() < 0.3:
                command += ["--reconstruction", out + "_recon.y4m"]
    elif kind == "pack":
        if source in seeds["player"]:
            command = [zrn, "pack", rng.choice(seeds["movie"]), "--player", target, "-o", out + "_packed"]
        else:
            command = [zrn, "pack", target, "--player", seeds["player"][0], "-o", out + "_packed"]
        if rng.random() < 0.5:
            command += ["--switches", " ".join(switches(rng)) or "/L"]
    else:
        command = [player, "/F"] + switches(rng) + [target]
    return kind, command, target, {0, 1} if kind == "play" else {0, 1, 2}


def judge(completed, allowed):
    if completed is None:
        return "did not end within %d s" % TIME_SECONDS
    text = completed.stderr.decode(errors="replace") + completed.stdout.decode(errors="replace")
    for report in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "requested allocation size",
                   "RSS limit", "ERROR: libFuzzer"):
        if report in text:
            return "sanitizer: " + report
    if completed.returncode < 0:
        return "ended by signal %d" % -completed.returncode
    if completed.returncode not in allowed:
        return "exit code %d" % completed.returncode
    return None


def run_one(number, rng_seed, seeds, build, findings):
    rng = random.Random(rng_seed)
    work = tempfile.mkdtemp(prefix="zarn_programs_")
    try:
        kind, command, target, allowed = plan(rng, seeds, build, work)
        try:
            completed = subprocess.run(limited(command), cwd=work, env=environment(work), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIME_SECONDS)
        except subprocess.TimeoutExpired:
            completed = None
        problem = judge(completed, allowed)
        if problem is not None:
            place = os.path.join(findings, "%06d" % number)
            os.makedirs(place, exist_ok=True)
            shutil.copy(target, os.path.join(place, os.path.basename(target)))
            with open(os.path.join(place, "command.txt"), "w") as note:
                note.write(problem + "\n" + " ".join(command) + "\n")
            if completed is not None:
                with open(os.path.join(place, "output.txt"), "wb") as log:
                    log.write((completed.stdout + completed.stderr)[-20000:])
        return kind, problem
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--findings", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--runs", type=int, default=None)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    os.makedirs(args.findings, exist_ok=True)
    master = random.Random(args.seed if args.seed is not None else time.time_ns())
    seeds_folder = tempfile.mkdtemp(prefix="zarn_programs_seeds_")
    try:
        seeds = make_seeds(args.build, seeds_folder)
        counts, found = {}, []
        deadline = time.monotonic() + args.seconds
        number = 0
        def more():
            return time.monotonic() < deadline and (args.runs is None or number < args.runs)

        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            running = set()
            while more() or running:
                while more() and len(running) < args.jobs:
                    number += 1
                    running.add(pool.submit(run_one, number, master.getrandbits(64), seeds, args.build, args.findings))
                done = {f for f in running if f.done()}
                if not done:
                    time.sleep(0.02)
                    continue
                for future in done:
                    running.discard(future)
                    kind, problem = future.result()
                    counts[kind] = counts.get(kind, 0) + 1
                    if problem is not None:
                        found.append(problem)
        total = sum(counts.values())
        short = " (stopped after %g s, of %d)" % (args.seconds, args.runs) if args.runs and total < args.runs else ""
        print("programs: %d runs%s (%s), %d findings" %
              (total, short, ", ".join("%s %d" % (k, counts[k]) for k in sorted(counts)), len(found)))
        for problem in found[:20]:
            print("  " + problem)
        return 1 if found else 0
    finally:
        shutil.rmtree(seeds_folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
