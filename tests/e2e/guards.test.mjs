// What the page may not do, tried from the page itself in the real window: reach the network,
// leave its origin, open a window, see files the app does not have, show the engine's context
// menu. The place it would reach is a listener the test starts on the loopback, which answers
// like a willing web server: whatever got out would also succeed in the page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { centreOf, READY } from './launcher.mjs';
import { startListener } from './listener.mjs';
import { sleep } from './poll.mjs';
import { inWorld } from './scenario.mjs';
import { capture, clickIn, key, rightClickIn, shownTopLevels, waitForWindows, windowsOf } from './x11.mjs';

const START_PAGE = 'valdoro://app/index.html';
// How long a navigation or a new window is given to show; the allowed navigation at the end of
// its scenario shows that this is long enough to see one.
const SETTLE_MS = 1500;

// Runs in the page: asks for URL in one of the ways a page can, and reports how that ended. Each
// way ends on its own: a refused request fails at once, one that got out is answered.
function request(how, url, done) {
  const listen = (target, ok, failed) => {
    target.addEventListener(ok, () => done(ok), { once: true });
    target.addEventListener(failed, () => done(`failed: ${failed}`), { once: true });
  };
  if (how === 'fetch') {
    fetch(url).then((r) => done(`status ${r.status}`), (e) => done(`failed: ${e.name}`));
  } else if (how === 'fetch, no-cors') {
    fetch(url, { mode: 'no-cors' }).then((r) => done(`answered (${r.type})`), (e) => done(`failed: ${e.name}`));
  } else if (how === 'XMLHttpRequest') {
    const xhr = new XMLHttpRequest();
    xhr.onload = () => done(`status ${xhr.status}`);
    xhr.onerror = () => done('failed: error');
    xhr.open('GET', url);
    xhr.send();
  } else if (how === 'image') {
    const img = new Image();
    listen(img, 'load', 'error');
    img.src = url;
  } else if (how === 'script') {
    const script = document.createElement('script');
    listen(script, 'load', 'error');
    script.src = url;
    document.head.append(script);
  } else if (how === 'WebSocket') {
    listen(new WebSocket(url.replace(/^http/, 'ws')), 'open', 'error');
  } else if (how === 'beacon') {
    done(navigator.sendBeacon(url, 'beacon') ? 'queued' : 'failed: refused');
  } else if (how === 'preconnect') {
    // Nothing tells the page how a preconnect went; the listener does.
    const link = Object.assign(document.createElement('link'), { rel: 'preconnect', href: url });
    document.head.append(link);
    done('asked');
  } else {
    done(`unknown way ${how}`);
  }
}

test('requests from the page: none reaches the network; the scheme serves the app and nothing else',
  { timeout: 60_000 }, (t) => inWorld(t, {}, async ({ world, open, onEnd }) => {
    const listener = await startListener();
    onEnd(() => listener.close());
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });

    const ways = ['fetch', 'fetch, no-cors', 'XMLHttpRequest', 'image', 'script', 'WebSocket', 'beacon', 'preconnect'];
    const outcomes = {};
    for (const how of ways)
      outcomes[how] = await launcher.runAsync(request, how, `${listener.url}/${how.replace(/\W+/g, '-')}`);
    // A beacon and a preconnect are sent after the page has moved on; give them the time.
    await sleep(SETTLE_MS);
    assert.deepEqual(listener.seen(), [], 'nothing reached the listener');
    for (const how of ways.filter((w) => !['beacon', 'preconnect'].includes(w)))
      assert.match(outcomes[how], /^failed/, `${how} to the listener: ${outcomes[how]}`);

    // The same picture from the app's host, from a path it does not have, and from another host
    // of the scheme. The page's own requests see the 404; the other host's answer is hidden from
    // the page like any other origin's, but the picture that loads from the app does not load
    // from there, nor does a script.
    const scheme = [
      ['fetch', 'assets/hero.png', 'status 200'],
      ['image', 'assets/hero.png', 'load'],
      ['fetch', 'assets/no-such.png', 'status 404'],
      ['XMLHttpRequest', 'assets/no-such.png', 'status 404'],
      ['fetch', 'valdoro://app/', 'status 404'],
      ['fetch', 'valdoro://app/assets', 'status 404'],
      ['image', 'valdoro://other/assets/hero.png', 'failed: error'],
      ['image', 'valdoro://app.other/assets/hero.png', 'failed: error'],
      ['script', 'valdoro://other/index.html', 'failed: error'],
    ];
    for (const [how, url, expected] of scheme)
      assert.equal(await launcher.runAsync(request, how, url), expected, `${how} of ${url}`);
    await launcher.expectPage(READY);
  }));

// Runs in the page: marks this document, so that a test can tell whether it is still the one shown.
function mark(token) {
  window.__mark = token;
}

// Runs in the page: what is shown, and whether it is the marked document.
function whereNow() {
  return { url: location.href, mark: window.__mark ?? null };
}

// Runs in the page: a control at a fixed place over everything else, for a real click. KIND
// 'open' is a button that calls window.open(URL) and keeps what that gave and whether the click
// counted as the player's (only such clicks get past the engine's pop-up blocker to the launcher);
// 'link' and 'new window link' are links to URL; 'text box' is a text box. Gives its centre.
function place(kind, url) {
  document.getElementById('probe')?.remove();
  const tag = { open: 'button', link: 'a', 'new window link': 'a', 'text box': 'input' }[kind];
  const element = document.createElement(tag);
  element.id = 'probe';
  element.style.cssText = 'position:fixed;left:300px;top:380px;width:160px;height:40px;z-index:1000;'
    + 'display:block;background:#fff;color:#000';
  if (kind === 'open') {
    element.textContent = 'open';
    element.onclick = () => {
      const opened = window.open(url);
      window.__opened = { gesture: navigator.userActivation.isActive, window: opened !== null };
    };
  } else if (tag === 'a') {
    element.textContent = kind;
    element.href = url;
    if (kind === 'new window link') element.target = '_blank';
  } else {
    element.value = 'some text';
  }
  document.body.append(element);
  return { x: 380, y: 400 };
}

test('navigation and new windows: the page stays on its origin, in its one window',
  { timeout: 120_000 }, (t) => inWorld(t, {}, async ({ world, open, onEnd }) => {
    const listener = await startListener();
    onEnd(() => listener.close());
    const elsewhere = path.join(world.root, 'elsewhere.html');
    fs.writeFileSync(elsewhere, '<!doctype html><title>elsewhere</title><p>elsewhere');
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });
    const [window] = await waitForWindows(launcher.pid, 1);

    const targets = [
      ['a web page on the loopback', `${listener.url}/navigated`, ['script', 'link', 'new window link', 'open']],
      ['a page on the disk', `file://${elsewhere}`, ['script', 'link', 'new window link', 'open']],
      ['another host of the app scheme', 'valdoro://other/index.html', ['script', 'open']],
      ['a data: page', 'data:text/html,<title>elsewhere</title>', ['script']],
    ];
    for (const [name, url, ways] of targets) {
      for (const way of ways) {
        const what = `${way} to ${name}`;
        await launcher.run(mark, what);
        if (way === 'script') {
          await launcher.run((to) => { location.href = to; }, url);
        } else {
          const { x, y } = await launcher.run(place, way, url);
          await clickIn(window, x, y);
        }
        await sleep(SETTLE_MS);
        assert.deepEqual(await launcher.run(whereNow), { url: START_PAGE, mark: what }, `${what}: the page stays`);
        assert.deepEqual(await windowsOf(launcher.pid), [window], `${what}: still one window`);
        if (way === 'open')
          assert.deepEqual(await launcher.run(() => window.__opened), { gesture: true, window: false }, what);
        assert.deepEqual(listener.seen(), [], `${what}: nothing reached the listener`);
      }
    }
    await launcher.screenshot('guards-after-navigation');

    // The control: a navigation the launcher allows shows within the same time.
    await launcher.run((to) => { location.href = to; }, `${START_PAGE}?again`);
    await sleep(SETTLE_MS);
    assert.deepEqual(await launcher.run(whereNow), { url: `${START_PAGE}?again`, mark: null });
  }));

test('a right click on the page opens no menu; in a text box, the editing menu', { timeout: 60_000 },
  (t) => inWorld(t, {}, async ({ world, open }) => {
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });
    const [window] = await waitForWindows(launcher.pid, 1);
    const before = await shownTopLevels();

    // The heading, the status text, the play button, the title bar's brand, and a link.
    await launcher.run(place, 'link', 'https://example.invalid/');
    for (const selector of ['.wordmark', '#txt', '#play', '.brandmini', '#probe']) {
      const { x, y } = await launcher.run(centreOf, selector);
      await rightClickIn(window, x, y);
      await sleep(SETTLE_MS);
      assert.deepEqual(await shownTopLevels(), before, `a right click on ${selector}: no new window`);
    }
    await capture('root', 'guards-right-click-on-page');

    // The control: the menu a text box keeps is seen as a window of its own.
    const { x, y } = await launcher.run(place, 'text box');
    await rightClickIn(window, x, y);
    await sleep(SETTLE_MS);
    const withMenu = await shownTopLevels();
    await capture('root', 'guards-right-click-in-text-box');
    await key('Escape');
    assert.ok(withMenu.length > before.length, `the text box's menu shows: ${withMenu.join(', ')}`);
  }));
