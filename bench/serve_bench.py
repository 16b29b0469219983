#!/usr/bin/python3
"""watermark serve: from a save to the new picture painted, in Chromium.

Serves a copy of the bundled example at 1920x1080 (96 dpi), opens the
preview in a headless Chromium, and saves the definition again and again
as an editor does (a new file renamed over the old), each save changing
the big text's angle. For each save it takes the time from just before
the save to the moment the page had decoded the new screen picture and
swapped it in (the page records Date.now() then; both clocks are the
machine's wall clock), and the same for the print side, drawn after it.
Prints p50 and p95 over the measured saves (goal: p95 at most 100 ms for
the screen picture), and the server's resident memory after 10 saves and
after 1,000 (goal: no more than 10 MiB of growth).

Usage: bench/serve_bench.py --command build-bench/tools/watermark/watermark
                            [--saves 50] [--memory-saves 1000]
Needs chromium, chromium-driver and python3-selenium (/usr/bin/python3).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(os.path.dirname(HERE), 'examples')


def resident_kib(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


def cpu_ms(pid):
    """The processor time (user and system, all threads) of `pid`."""
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf('SC_CLK_TCK')


def percentile(values, p):
    ordered = sorted(values)
    k = (len(ordered) - 1) * p / 100.0
    low = int(k)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (k - low)


class Bench:
    def __init__(self, command):
        self.dir = tempfile.mkdtemp(prefix='wm-serve-bench')
        shutil.copy(os.path.join(EXAMPLES, 'confidential.ini'), self.dir)
        shutil.copy(os.path.join(EXAMPLES, 'logo.png'), self.dir)
        self.path = os.path.join(self.dir, 'confidential.ini')
        with open(self.path) as f:
            self.text = f.read()
        self.server = subprocess.Popen(
            [command, 'serve', self.path, '--size', '1920x1080', '--dpi', '96',
             '--user', 'ada', '--time', '2024-03-01T10:30:00'],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.url = self.server.stdout.readline().strip()
        self.server.stdout.close()
        if not self.url.startswith('http://'):
            raise RuntimeError('serve printed no address')
        self.profile = tempfile.mkdtemp(prefix='wm-chromium')
        options = webdriver.ChromeOptions()
        for arg in ['--headless', '--no-sandbox', '--disable-gpu',
                    '--disable-quic', '--no-first-run',
                    '--disable-background-networking',
                    '--disable-component-update', '--disable-sync',
                    '--user-data-dir=' + self.profile,
                    '--window-size=1600,1000']:
            options.add_argument(arg)
        self.driver = webdriver.Chrome(
            service=Service('/usr/bin/chromedriver'), options=options)
        self.driver.get(self.url)
        self.wait_side('print', 1)
        self.angle = 30

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.server.terminate()
            self.server.wait(timeout=30)
            shutil.rmtree(self.dir, ignore_errors=True)
            shutil.rmtree(self.profile, ignore_errors=True)

    def wait_side(self, side, generation, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            record = self.driver.execute_script(
                '''const p = window.wmPreview.painted.filter(
                       (r) => r.side === arguments[0] && r.generation >= arguments[1]);
                   return p.length ? p[0] : null;''', side, generation)
            if record:
                return record
            time.sleep(0.002)
        raise RuntimeError('no %s picture of generation %d' % (side, generation))

    def generation(self):
        return self.driver.execute_script('return window.wmPreview.generation')

    def save(self):
        """Saves once; returns (screen ms, print ms) from the save."""
        self.angle = 31 if self.angle == 30 else 30
        text = self.text.replace('angle1=30', 'angle1=%d' % self.angle)
        generation = self.generation() + 1
        swap = self.path + '.swp'
        with open(swap, 'w') as f:
            f.write(text)
        saved = time.time() * 1000.0
        os.replace(swap, self.path)
        screen = self.wait_side('screen', generation)
        printed = self.wait_side('print', generation)
        return screen['at'] - saved, printed['at'] - saved


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--command', required=True)
    parser.add_argument('--saves', type=int, default=50)
    parser.add_argument('--memory-saves', type=int, default=1000)
    args = parser.parse_args()

    load = os.getloadavg()
    print('watermark serve: save to new picture painted, bundled example at '
          '1920x1080, 96 dpi, headless Chromium')
    print('machine: %d cores, load average %.2f %.2f %.2f at the start%s' %
          (os.cpu_count(), load[0], load[1], load[2],
           ' (shared with other work)' if load[0] > 0.5 else ''))
    bench = Bench(os.path.abspath(args.command))
    try:
        for _ in range(10):  # the first five also warm fonts and caches
            bench.save()
        time.sleep(1)
        after_10 = resident_kib(bench.server.pid)
        screen = []
        printed = []
        cpu_before = cpu_ms(bench.server.pid)
        for _ in range(args.saves):
            s, p = bench.save()
            screen.append(s)
            printed.append(p)
        print('screen picture over %d saves: p50 %.1f ms, p95 %.1f ms, max %.1f '
              'ms (goal: p95 <= 100 ms): %s' %
              (len(screen), percentile(screen, 50), percentile(screen, 95),
               max(screen), 'met' if percentile(screen, 95) <= 100 else 'NOT met'))
        print('print picture (drawn after it): p50 %.1f ms, p95 %.1f ms' %
              (percentile(printed, 50), percentile(printed, 95)))
        print('server processor time per save (reading, both pictures drawn '
              'and encoded, all threads): %.1f ms' %
              ((cpu_ms(bench.server.pid) - cpu_before) / args.saves))

        done = 10 + args.saves
        while done < args.memory_saves:
            bench.save()
            done += 1
        time.sleep(1)
        after_all = resident_kib(bench.server.pid)
        growth = (after_all - after_10) / 1024.0
        print('server resident memory: %.1f MiB after 10 saves, %.1f MiB after '
              '%d: %+.1f MiB (goal: at most +10 MiB): %s' %
              (after_10 / 1024.0, after_all / 1024.0, done, growth,
               'met' if growth <= 10 else 'NOT met'))
    finally:
        bench.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
