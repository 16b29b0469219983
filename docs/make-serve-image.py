#!/usr/bin/python3
"""Takes the guide's picture of the live preview (docs/images/serve.png).

Serves the bundled example with a fixed user and clock, opens the page in
a headless Chromium, clicks the logo so that its derivation shows, and
saves a screenshot of the page.

  docs/make-serve-image.py            uses build/tools/watermark/watermark
  WATERMARK=/path/to/watermark docs/make-serve-image.py

Needs chromium, chromium-driver and python3-selenium (/usr/bin/python3).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

DOCS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(DOCS)


def wait_for(driver, script, what):
    deadline = time.time() + 30
    while time.time() < deadline:
        if driver.execute_script(script):
            return
        time.sleep(0.1)
    raise RuntimeError('timed out waiting for ' + what)


def main():
    command = os.environ.get(
        'WATERMARK', os.path.join(ROOT, 'build/tools/watermark/watermark'))
    server = subprocess.Popen(
        [command, 'serve', os.path.join(ROOT, 'examples/confidential.ini'),
         '--size', '1280x720', '--user', 'ada', '--time', '2024-03-01T10:30:00',
         '--file', 'bracket.pdf'],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    url = server.stdout.readline().strip()
    profile = tempfile.mkdtemp(prefix='wm-chromium')
    options = webdriver.ChromeOptions()
    for arg in ['--headless', '--no-sandbox', '--disable-gpu',
                '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--user-data-dir=' + profile,
                '--window-size=1280,900', '--hide-scrollbars']:
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'),
                              options=options)
    try:
        driver.get(url)
        wait_for(driver, 'return window.wmPreview.shown.print >= 1',
                 'the pictures')
        wait_for(driver, 'return !window.wmPreview.state.findings.pending',
                 'the findings')
        # The logo: 7% of the available width, at the top right.
        image = driver.find_element(By.ID, 'screen-picture')
        width = driver.execute_script(
            'return arguments[0].getBoundingClientRect().width', image)
        scale = width / 1280.0
        ActionChains(driver).move_to_element_with_offset(
            image, int((1190 - 640) * scale), int((60 - 360) * scale)
        ).click().perform()
        wait_for(driver, 'return window.wmPreview.derivations > 0',
                 'the derivation')
        driver.execute_script(
            'document.querySelector("aside").scrollTop = 0;')
        time.sleep(0.3)
        out = os.path.join(DOCS, 'images', 'serve.png')
        driver.save_screenshot(out)
        print(out)
    finally:
        driver.quit()
        server.terminate()
        server.wait(timeout=30)
        shutil.rmtree(profile, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
