#!/usr/bin/env python3
"""Measures the game's start-up and front end: time to the first logo frame and to the title,
CPU while the title and the main menu sit idle, and peak memory in the menus, in a race and in
an empty OpenGL window of the same size (the share the game cannot change), both one that only
clears and one that also draws a textured quad each frame.

Peak memory is read by each program itself while it runs (the game's --quit-at line, the empty
window's own line), before it exits: a program's exit unloads the renderer and touches code of
its own, which is no part of a menu or a race. The whole-process peaks, exit included, are
printed too.

Usage: scripts/measure-frontend.py BUILD_DIR DATA_DIR [--runs N] [--idle SECONDS] [--track T]
                                   [--race-seconds S] [--empty-window PROGRAM]

Every run uses the offscreen video driver with Mesa's software OpenGL and the dummy audio
driver, as the tests do; the game is the Release build (the one ./play.sh builds). Times are the
median of N runs, measured from just before the program is started.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

ENV = dict(os.environ, SDL_VIDEODRIVER='offscreen', SDL_AUDIODRIVER='dummy', LIBGL_ALWAYS_SOFTWARE='1')


def run_game(build, data, args, timeout=120):
    t0 = time.monotonic() * 1000.0
    p = subprocess.run([os.path.join(build, 'kelvax')] + args + [data], env=ENV, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=timeout)
    return t0, p.stderr.decode(errors='replace')


def shown_after(build, data, stage):
    """Wall time and CPU time (ms) from the program's start to the stage's first frame."""
    t0, err = run_game(build, data, ['--quit-at', stage])
    m = re.search(r'quit-at %s: shown at monotonic ([0-9.]+) ms(?:, cpu ([0-9.]+) ms)?' % re.escape(stage), err)
    if not m:
        sys.exit('no quit-at line for %s:\n%s' % (stage, err[-2000:]))
    return float(m.group(1)) - t0, float(m.group(2) or 'nan')


def empty_window_after(empty):
    t0 = time.monotonic() * 1000.0
    p = subprocess.run([empty, '0'], env=ENV, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=120)
    m = re.search(r'first frame shown at monotonic ([0-9.]+) ms', p.stderr.decode(errors='replace'))
    return float(m.group(1)) - t0 if m else -1


def stay(build, data, stage, seconds, extra=()):
    _, err = run_game(build, data, ['--quit-at', '%s+%d' % (stage, seconds)] + list(extra))
    m = re.search(r'stayed ([0-9.]+) s, cpu ([0-9.]+) s \(([0-9.]+)% of one core\), peak rss (\d+) kB', err)
    if not m:
        sys.exit('no stay line for %s:\n%s' % (stage, err[-2000:]))
    return float(m.group(3)), int(m.group(4))


def peak_rss_of(cmd):
    """The whole-process peak (exit included) and the program's own 'peak rss N kB' line, if any."""
    p = subprocess.run(['/usr/bin/time', '-v'] + cmd, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=600)
    out = p.stdout.decode(errors='replace') + p.stderr.decode(errors='replace')
    m = re.search(r'Maximum resident set size \(kbytes\): (\d+)', out)
    own = re.search(r'empty window: peak rss (\d+) kB', out)
    return (int(m.group(1)) if m else -1), (int(own.group(1)) if own else -1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('data')
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--idle', type=int, default=10)
    ap.add_argument('--track', type=int, default=2)
    ap.add_argument('--race-seconds', type=int, default=30, help='how long the race runs before its peak is read')
    ap.add_argument('--empty-window', help='the reference program (default: BUILD/kelvax-empty-window)')
    a = ap.parse_args()
    empty = a.empty_window or os.path.join(a.build, 'kelvax-empty-window')
    data = os.path.abspath(a.data)

    first, empty_times = [], []
    for _ in range(a.runs):
        first.append(shown_after(a.build, data, 'first-frame'))
        empty_times.append(empty_window_after(empty))
    title = [shown_after(a.build, data, 'title') for _ in range(max(1, a.runs // 2))]
    walls = [w for w, _ in first]
    print('first logo frame: %.0f ms (median of %d; min %.0f, max %.0f), cpu %.0f ms; empty window: %.0f ms' %
          (statistics.median(walls), len(walls), min(walls), max(walls), statistics.median([c for _, c in first]),
           statistics.median(empty_times)))
    print('title: %.0f ms (median of %d), cpu %.0f ms' %
          (statistics.median([w for w, _ in title]), len(title), statistics.median([c for _, c in title])))

    cpu, title_rss = stay(a.build, data, 'title', a.idle)
    print('title idle for %d s: %.1f %% of one core' % (a.idle, cpu))
    menu_cpu, menu_rss = stay(a.build, data, 'menu', a.idle)
    print('main menu idle for %d s: %.1f %% of one core' % (a.idle, menu_cpu))
    _, race_rss = stay(a.build, data, 'race', a.race_seconds, ['--race', str(a.track)])
    race_whole, _ = peak_rss_of([os.path.join(a.build, 'kelvax'), '--race', str(a.track), '--max-ticks', '900', data])
    empty_whole, empty_rss = peak_rss_of([empty, '3'])
    # A window that draws one textured quad a frame: the renderer then holds its shader
    # compiler and drawing buffers too, as it does for any program that draws.
    drawing_whole, drawing_rss = peak_rss_of([empty, '3', '--textured'])
    print('peak rss while running: title %d kB, menus %d kB, race (track %d, %d s) %d kB, empty window %d kB, '
          'empty window drawing one textured quad %d kB' %
          (title_rss, menu_rss, a.track, a.race_seconds, race_rss, empty_rss, drawing_rss))
    print('whole-process peak rss, exit included: race (track %d, 900 ticks) %d kB, empty window %d kB, '
          'empty window drawing one textured quad %d kB' % (a.track, race_whole, empty_whole, drawing_whole))
    for name, ref in (('the empty window', empty_rss), ('the window drawing one quad', drawing_rss)):
        print("game's share above %s: menus %.1f MB, race %.1f MB" %
              (name, (max(title_rss, menu_rss) - ref) / 1024.0, (race_rss - ref) / 1024.0))


if __name__ == '__main__':
    main()
