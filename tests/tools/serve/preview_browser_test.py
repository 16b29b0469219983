#!/usr/bin/python3
"""watermark serve driven in a real headless Chromium.

The page must show the mark (pixels of the picture it displays), draw
again without a reload on each way an editor saves, draw the print side
and another page shape, show a broken line's message over the picture
before it and clear it when fixed, and show a mark's derivation on a
click; and the server must refuse requests without the run's token,
with another Host, or from another site.

Run by CTest: preview_browser_test.py --command BUILD/tools/watermark/watermark
It needs Debian's chromium, chromium-driver and python3-selenium (run with
/usr/bin/python3); without the driver it exits 77 (skipped).
"""

import argparse
import http.client
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
except ImportError:  # pragma: no cover
    webdriver = None

CHROMEDRIVER = '/usr/bin/chromedriver'
WAIT_S = 60

COMMAND = None


def solid_png(path, rgb, size=4):
    """A small PNG of one colour."""
    raw = b''.join(b'\x00' + bytes(rgb) * size for _ in range(size))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' +
                chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


# A red square a fifth of the available area wide and high, 10% from the
# top and X% from the left: on the 1000 x 500 screen at 96 dpi (design
# resolution 96, no margins) its box is (10X, 50)-(10X + 200, 150).
DEFINITION = """[version]
number=2
[resolution]
dpi=96
[margin]
top=0
bottom=0
left=0
right=0
[drawing]
numtext=1
numimage=1
text1=Preview {username}
textunittype1=abspixel
textxbasetype1=left
textybasetype1=bottom
textbasexy1=10, 10
font1=Arial
size1=12
image2=red.png
imageunittype2=percent
imagexbasetype2=left
imageybasetype2=top
imagebasexy2=%s, 10
usedeltax2=true
usedeltay2=true
deltaxy2=20, 20
isotropic2=false
"""


def definition_text(x_percent):
    # Two digits always: every save has the same length.
    return DEFINITION % ('%02d' % x_percent)


def save_in_place(path, text):
    with open(path, 'r+b') as f:
        f.truncate(0)
        f.write(text.encode())


def save_by_rename(path, text):
    swap = path + '.swp'
    with open(swap, 'wb') as f:
        f.write(text.encode())
    os.replace(swap, path)


def read(path):
    with open(path) as f:
        return f.read()


def save_with_sed(path, text):
    old = read(path)
    old_line = [l for l in old.splitlines() if l.startswith('imagebasexy2=')][0]
    new_line = [l for l in text.splitlines() if l.startswith('imagebasexy2=')][0]
    subprocess.run(['sed', '-i', 's/^%s$/%s/' % (old_line, new_line), path],
                   check=True)
    assert read(path) == text


def save_keeping_time(path, text):
    before = os.stat(path)
    with open(path, 'r+b') as f:
        f.write(text.encode())
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
    assert os.stat(path).st_mtime_ns == before.st_mtime_ns


class PreviewTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix='wm-serve-test')
        cls.path = os.path.join(cls.dir, 'preview.ini')
        solid_png(os.path.join(cls.dir, 'red.png'), (230, 20, 20))
        with open(cls.path, 'w') as f:
            f.write(definition_text(10))
        cls.server = subprocess.Popen(
            [COMMAND, 'serve', cls.path, '--size', '1000x500', '--user', 'ada',
             '--time', '2024-03-01T10:30:00'],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        cls.url = cls.server.stdout.readline().strip()
        cls.server.stdout.close()
        if not cls.url.startswith('http://127.0.0.1:'):
            cls.server.kill()
            raise RuntimeError('serve printed no address: ' +
                               cls.url + cls.server.stderr.read())
        cls.authority = cls.url.split('/')[2]
        cls.token = cls.url.split('token=')[1]
        options = webdriver.ChromeOptions()
        cls.profile = tempfile.mkdtemp(prefix='wm-chromium')
        for arg in ['--headless', '--no-sandbox', '--disable-gpu',
                    '--disable-quic', '--no-first-run',
                    '--disable-background-networking',
                    '--disable-component-update', '--disable-sync',
                    '--user-data-dir=' + cls.profile, '--window-size=1400,900']:
            options.add_argument(arg)
        cls.driver = webdriver.Chrome(service=Service(CHROMEDRIVER),
                                      options=options)
        cls.driver.get(cls.url)
        # The page is loaded once for all tests: a reload would show in
        # this marker's absence.
        cls.driver.execute_script('window.loadedOnce = true;')

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.quit()
        finally:
            cls.server.terminate()
            try:
                cls.server.wait(timeout=20)
            except subprocess.TimeoutExpired:
                cls.server.kill()
                cls.server.wait()
            cls.server.stderr.close()
            shutil.rmtree(cls.dir, ignore_errors=True)
            shutil.rmtree(cls.profile, ignore_errors=True)

    # --- helpers -------------------------------------------------------

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, script, what, *args):
        deadline = time.time() + WAIT_S
        while time.time() < deadline:
            value = self.js(script, *args)
            if value:
                return value
            time.sleep(0.05)
        self.fail('timed out waiting for ' + what)

    def painted(self):
        return self.js('return window.wmPreview.painted.length')

    def wait_painted(self, after, side='screen', generation=None):
        """Waits until a picture of `side` newer than the first `after`
        ones is shown; returns its record."""
        return self.wait_for(
            '''const p = window.wmPreview.painted.slice(arguments[0])
                   .filter((r) => r.side === arguments[1] &&
                           (arguments[2] === null || r.generation >= arguments[2]));
               return p.length ? p[p.length - 1] : null;''',
            side + ' picture', after, side, generation)

    def pixel(self, side, x, y):
        """The colour at (x, y) of the picture the page displays."""
        return self.js('''
            const image = document.getElementById(arguments[0] + '-picture');
            const canvas = document.createElement('canvas');
            canvas.width = image.naturalWidth;
            canvas.height = image.naturalHeight;
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            return Array.from(context.getImageData(arguments[1], arguments[2], 1, 1).data);
            ''', side, x, y)

    def assert_red(self, side, x, y):
        r, g, b, _ = self.pixel(side, x, y)
        self.assertTrue(r > 200 and g < 80 and b < 80, (side, x, y, r, g, b))

    def assert_white(self, side, x, y):
        r, g, b, _ = self.pixel(side, x, y)
        self.assertTrue(min(r, g, b) > 240, (side, x, y, r, g, b))

    def generation(self):
        return self.js('return window.wmPreview.generation')

    def save(self, how, x_percent):
        before_generation = self.generation()
        before = self.painted()
        how(self.path, definition_text(x_percent))
        return self.wait_painted(before, 'screen', before_generation + 1)

    def request(self, method, path, headers):
        connection = http.client.HTTPConnection(self.authority, timeout=10)
        connection.putrequest(method, path, skip_host=True)
        for name, value in headers.items():
            connection.putheader(name, value)
        connection.endheaders()
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response.status, body

    # --- tests ---------------------------------------------------------

    def test_1_shows_the_mark_on_screen_and_on_paper(self):
        self.wait_for('return window.wmPreview.shown.print >= 1', 'print side')
        for side in ('screen', 'print'):
            self.assert_red(side, 200, 100)    # inside the square
            self.assert_white(side, 700, 100)  # where it is not

    def test_2_every_way_of_saving_redraws_without_a_reload(self):
        Select(self.driver.find_element(By.ID, 'zoom')).select_by_value('0.5')
        x = 10
        for how in (save_in_place, save_by_rename, save_with_sed,
                    save_keeping_time):
            with self.subTest(how.__name__):
                x = 60 if x == 10 else 10
                self.save(how, x)
                self.assert_red('screen', 10 * x + 100, 100)
                self.assert_white('screen', 10 * (70 - x) + 100, 100)
        # The same page, with its zoom and pickers as they were.
        self.assertTrue(self.js('return window.loadedOnce === true'))
        self.assertEqual('0.5', self.js('return document.getElementById("zoom").value'))
        self.assertEqual('500px', self.js(
            'return document.getElementById("screen-picture").style.width'))
        Select(self.driver.find_element(By.ID, 'zoom')).select_by_value('fit')

    def test_3_print_side_and_page_shape(self):
        before = self.painted()
        Select(self.driver.find_element(By.ID, 'shape')).select_by_value(
            'print:2480x3508@300')
        self.wait_painted(before, 'print')
        sizes = self.js('''return ['screen', 'print'].map((s) => {
            const i = document.getElementById(s + '-picture');
            return [i.naturalWidth, i.naturalHeight]; });''')
        # A4 at 300 dpi; printed, the area 1/6 inch (50 px) inside it.
        self.assertEqual([[2480, 3508], [2380, 3408]], sizes)
        # At 300 dpi the square is a fifth of the area: on paper from 10%
        # of 2380 across and 10% of 3408 down.
        self.assert_red('print', 238 + 238, 341 + 340)
        self.assert_white('print', 238 + 476 + 100, 341 + 340)
        before = self.painted()
        Select(self.driver.find_element(By.ID, 'shape')).select_by_value('custom')
        self.wait_painted(before, 'print')
        before = self.painted()
        for name, value in (('custom-width', '1000'), ('custom-height', '500')):
            element = self.driver.find_element(By.ID, name)
            element.clear()
            element.send_keys(value)
        self.driver.find_element(By.ID, 'custom-dpi').click()
        self.wait_for('''const i = document.getElementById('screen-picture');
                         return i.naturalWidth === 1000 && i.naturalHeight === 500;''',
                      'the custom size')

    def test_4_a_broken_line_shows_over_the_picture_until_fixed(self):
        text = read(self.path)
        x = 60 if 'imagebasexy2=10' in text else 10
        self.wait_for('return window.wmPreview.busy === 0', 'the pictures drawn')
        shown_before = self.js('return document.getElementById("screen-picture").src')
        before = self.painted()
        save_by_rename(self.path, text.replace('isotropic2=false\n',
                                               'isotropic2=false\nthis line is broken\n'))
        broken_line = text.count('\n') + 1
        message = self.wait_for(
            '''const p = document.getElementById('screen-problem');
               return !p.hidden && p.textContent.includes('preview.ini:') ?
                   p.textContent : null;''', 'the problem shown')
        self.assertIn('preview.ini:%d:' % broken_line, message)
        self.assertIn("no '='", message)
        # Over the picture of before, which is not drawn again.
        self.assertEqual(shown_before,
                         self.js('return document.getElementById("screen-picture").src'))
        self.assertEqual(before, self.painted())
        self.assertTrue(self.js(
            'return document.getElementById("line-%d").classList.contains("broken")'
            % broken_line))
        # Fixed (and moved): the message goes and the new picture comes.
        self.save(save_by_rename, x)
        self.wait_for('return document.getElementById("screen-problem").hidden',
                      'the problem cleared')
        self.assert_red('screen', 10 * x + 100, 100)

    def test_5_clicking_a_mark_shows_its_derivation(self):
        text = read(self.path)
        x = 10 if 'imagebasexy2=10' in text else 60
        image = self.driver.find_element(By.ID, 'screen-picture')
        width = self.js('return arguments[0].getBoundingClientRect().width', image)
        scale = width / 1000.0
        # Offsets from the element's centre, in CSS pixels.
        ActionChains(self.driver).move_to_element_with_offset(
            image, int((10 * x + 100 - 500) * scale), int((100 - 250) * scale)
        ).click().perform()
        self.wait_for('return !document.getElementById("derivation-panel").hidden',
                      'the derivation')
        title = self.js('return document.getElementById("derivation-title").textContent')
        body = self.js('return document.getElementById("derivation").textContent')
        self.assertIn('image2', title)
        self.assertIn('percent', body)
        self.assertIn('left top', body)
        self.assertIn('200 \u00d7 100', body)  # the box on the 1000 x 500 page

    def test_6_refuses_requests_of_others(self):
        own = {'Host': self.authority}
        ok, _ = self.request('GET', '/state?token=' + self.token, own)
        self.assertEqual(200, ok)
        cases = [
            ('without the token', 'GET', '/state', own),
            ('with a wrong token', 'GET', '/state?token=' + '0' * 32, own),
            ('with another Host', 'GET', '/state?token=' + self.token,
             {'Host': 'attacker.example:%s' % self.authority.split(':')[1]}),
            ('from another site', 'GET', '/picture?token=' + self.token,
             {'Host': self.authority, 'Origin': 'http://attacker.example'}),
            ('events without an Origin', 'POST', '/events?token=' + self.token,
             {'Host': self.authority, 'Content-Length': '0'}),
            ('events from another site', 'POST', '/events?token=' + self.token,
             {'Host': self.authority, 'Origin': 'http://attacker.example',
              'Content-Length': '0'}),
        ]
        for what, method, path, headers in cases:
            with self.subTest(what):
                status, body = self.request(method, path, headers)
                self.assertEqual(403, status)
                self.assertTrue(body.startswith(b'{"error": '), body)
                self.assertEqual(1, body.count(b'\n'))


def main():
    global COMMAND
    parser = argparse.ArgumentParser()
    parser.add_argument('--command', required=True)
    args, rest = parser.parse_known_args()
    COMMAND = os.path.abspath(args.command)
    if webdriver is None or not os.path.exists(CHROMEDRIVER):
        print('skipped: chromium-driver or python3-selenium is not installed')
        return 77
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    result = program.result
    failed = len(result.failures) + len(result.errors)
    print('%d passed, %d failed' % (result.testsRun - failed, failed))
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
