// The page served by the backend loads under its Content-Security-Policy: its script runs, it reads the
// configuration script, and nothing is blocked or thrown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, launchBrowser } from './support.mjs';

let backend;
let browser;

before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await backend?.stop();
});

test('page loads its script and configuration without console errors or CSP violations', async () => {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (msg) => { if (msg.type() === 'error') problems.push(msg.text()); });
  page.on('pageerror', (err) => problems.push(String(err)));
  const answer = await page.goto(`${backend.base}/`);
  assert.equal(answer.status(), 200);
  assert.match(answer.headers()['content-security-policy'], /script-src 'self'/);
  await page.waitForFunction(() => document.getElementById('status')?.textContent === 'Backend ready.');
  assert.equal(await page.title(), 'Vantorix');
  const keys = await page.evaluate(() => Object.keys(window.VANTORIX_UI_CONFIG.storageKeys).length);
  assert.equal(keys, 16);
  assert.deepEqual(problems, []);
  await page.close();
});

test('an inline script is refused by the page policy', async () => {
  const page = await browser.newPage();
  const violations = [];
  page.on('console', (msg) => { if (/Content Security Policy/i.test(msg.text())) violations.push(msg.text()); });
  await page.goto(`${backend.base}/`);
  await page.evaluate(() => {
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true;';
    document.body.appendChild(s);
  });
  assert.equal(await page.evaluate(() => window.__inlineRan === true), false);
  await page.close();
});
