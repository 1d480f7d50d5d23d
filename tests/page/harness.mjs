// One headless Chromium and one loopback server per test file; every test opens
// the page in a fresh context at the window's size with a scripted fake bridge.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveFolder } from './static-server.mjs';
import { FakeBridge } from './fake-bridge.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const UI_DIR = path.resolve(HERE, '../../ui');
export const OUT_DIR = path.join(HERE, 'out');
export const WINDOW = { width: 1040, height: 600 };

const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

export async function startHarness() {
  const server = await serveFolder(UI_DIR);
  // launch() gives every run a fresh temporary profile.
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS, timeout: 30_000 });
  const contexts = [];
  const blocked = [];

  const newPage = async () => {
    const context = await browser.newContext({ viewport: WINDOW, deviceScaleFactor: 1 });
    contexts.push(context);
    // Generous for a busy machine, short enough that a covered button fails fast.
    context.setDefaultTimeout(5000);
    // Nothing may leave the machine: only the loopback server answers.
    await context.route((url) => url.origin !== server.origin, (route) => {
      blocked.push(route.request().url());
      return route.abort();
    });
    return context.newPage();
  };
  const load = (page) => page.goto(`${server.origin}/index.html`, { waitUntil: 'domcontentloaded' });

  return {
    server,
    blocked,

    // `clock: true` puts the page's timers under the test's control from the first script on;
    // `capabilities` are what the host says its shell offers (none: the GTK shell's), `facts`
    // what the launcher tells the page of itself.
    async open(answers, { clock = false, capabilities = {}, facts } = {}) {
      const page = await newPage();
      const bridge = await FakeBridge.install(page, answers, capabilities, facts);
      if (clock) await page.clock.install({ time: 0 });
      await load(page);
      return { page, bridge };
    },

    // The page with these scripts (texts, run in order before the page's own) instead of the
    // fake bridge: for a host's real bridge script over a stand-in of its engine's channel.
    async openWith(scripts) {
      const page = await newPage();
      for (const script of scripts) await page.addInitScript({ content: script });
      await load(page);
      return page;
    },

    async closePages() {
      await Promise.all(contexts.splice(0).map((c) => c.close()));
    },

    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// Polls `probe` in the page until `done(result)` holds or the time is up, and
// returns the last result so the caller's assertion shows what was there.
export async function pollPage(page, probe, arg, done, timeoutMs = 15_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const result = await page.evaluate(probe, arg);
    if (done(result) || Date.now() > end) return result;
    await new Promise((r) => setTimeout(r, 25));
  }
}
