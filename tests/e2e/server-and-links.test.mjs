// What the page says of the server and of the profile, in the real window: the live status from
// a stand-in server on loopback, the address the game gets, the profile's links opened by the
// desktop's handler, and a game that ends at once.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { READY, RED } from './launcher.mjs';
import { pollUntil, sleep, withDeadline } from './poll.mjs';
import { QueryServer } from './query-server.mjs';
import { inWorld } from './scenario.mjs';
import { readText } from './world.mjs';

const PROFILE_LAUNCHER = process.env.VALDORO_E2E_PROFILE_LAUNCHER;

// Runs in the page: the server line, its tooltip and the panel's server field.
function readServer() {
  const line = document.getElementById('server');
  const dot = document.getElementById('serverDot');
  return {
    line: line.innerText.replace(/\s+/g, ' ').trim(),
    tooltip: line.title,
    dot: getComputedStyle(dot).display === 'none' ? 'none' : dot.className,
    field: document.getElementById('serverField').textContent,
  };
}
const serverLine = (launcher, text, timeoutMs = 15_000) =>
  pollUntil(`the server line to read "${text}"`, () => launcher.run(readServer), (s) => s.line === text, { timeoutMs });

// Runs in the page: round trips of a window call through the launcher's main loop for `ms`, the
// longest of them.
function probeMainLoop(ms, done) {
  const times = [];
  const end = performance.now() + ms;
  const next = () => {
    if (performance.now() > end) return done({ count: times.length, longest: Math.max(...times) });
    const start = performance.now();
    window.__VALDORO__.currentWindow().title().then(() => {
      times.push(performance.now() - start);
      setTimeout(next, 20);
    });
  };
  next();
}

test('online from the stand-in, then "нет ответа" within 40 s of its going silent', { timeout: 120_000 }, async (t) => {
  const server = await QueryServer.start();
  t.after(() => server.close());
  const address = `127.0.0.1:${server.port}`;
  await inWorld(t, { server: address }, async ({ open }) => {
    const launcher = await open();
    await launcher.expectPage(READY);
    const online = await serverLine(launcher, `127.0.0.1 : ${server.port} · онлайн 45 / 1000`);
    assert.match(online.tooltip, /^Valdoro RP \| Сервер 1 · \d+ мс$/);
    assert.equal(online.dot, 'sdot on');
    assert.equal(online.field, `127.0.0.1 : ${server.port}`);
    await launcher.screenshot('server-online');

    server.mode = 'silent';
    const silentAt = Date.now();
    const offline = await serverLine(launcher, `127.0.0.1 : ${server.port} · нет ответа`, 40_000);
    t.diagnostic(`"нет ответа" ${Date.now() - silentAt} ms after the stand-in went silent`);
    assert.equal(offline.dot, 'sdot off');
    await launcher.screenshot('server-offline');
    // Two datagrams for each query: the first at start, then two more after 30 s.
    assert.ok(server.requests.length >= 3 && server.requests.length <= 4, `${server.requests.length} requests`);
  });
});

test('a host name in VALDORO_SERVER is looked up, and a flood leaves the window\'s loop alone', { timeout: 90_000 }, async (t) => {
  const server = await QueryServer.start({ players: 7, maxPlayers: 100, hostname: 'Flooded' });
  server.mode = 'flood';
  t.after(() => server.close());
  await inWorld(t, { server: `localhost:${server.port}` }, async ({ open }) => {
    const launcher = await open();
    await pollUntil('the first request', () => server.requests.length, (n) => n > 0, { timeoutMs: 15_000 });
    const probe = await launcher.runAsync(probeMainLoop, 1200);
    t.diagnostic(`main loop during the flood: ${probe.count} round trips, the longest ${probe.longest.toFixed(1)} ms; ${server.floodSent} junk datagrams`);
    assert.ok(probe.count > 10);
    assert.ok(probe.longest <= 50, `the longest round trip took ${probe.longest} ms`);
    await serverLine(launcher, `localhost : ${server.port} · онлайн 7 / 100`);
  });
});

test('the profile\'s tiles and cards: those with a link open it in the desktop\'s handler', { timeout: 90_000 }, (t) =>
  inWorld(t, { binary: PROFILE_LAUNCHER, urlHandler: true }, async ({ world, open }) => {
    assert.ok(PROFILE_LAUNCHER, 'VALDORO_E2E_PROFILE_LAUNCHER names the launcher built with tests/e2e/test-profile.json');
    const launcher = await open();
    await launcher.expectPage(READY);
    // "status": false: the address alone.
    assert.deepEqual(await launcher.run(readServer),
      { line: '203.0.113.7 : 7010', tooltip: '', dot: 'none', field: '203.0.113.7 : 7010' });
    const shown = await launcher.run(() => ({
      tiles: [...document.querySelectorAll('.soc')].map((tile) => `${tile.dataset.entry}:${tile.disabled ? 'off' : 'on'}`),
      cards: [...document.querySelectorAll('.card')].map((card) => `${card.dataset.entry}:${card.tagName}:${card.textContent}`),
      version: document.getElementById('version').textContent,
    }));
    assert.deepEqual(shown, {
      tiles: ['site:on', 'discord:on', 'telegram:off', 'vk:off', 'youtube:on', 'forum:off'],
      cards: ['news1:BUTTON:ОткрытиеСезон «Туман» уже идёт', 'news2:DIV:ФорумПравила сервера'],
      version: 'Valdoro Launcher · 0.1.0',
    });
    await launcher.screenshot('profile-tiles');

    for (const [selector, url] of [
      ['.soc[data-entry="discord"]', 'https://discord.example/invite/valdoro?from=launcher'],
      ['.card[data-entry="news1"]', 'https://valdoro.example/news/1'],
    ]) {
      const element = await withDeadline(launcher.driver.findElement(By.css(selector)), 15_000, selector);
      await withDeadline(element.click(), 15_000, `clicking ${selector}`);
      const opened = await pollUntil('the URL handler to be called', () => readText(world.urlCall), Boolean, { timeoutMs: 15_000 });
      assert.equal(opened, `${url}\n`);
      fs.rmSync(world.urlCall);
    }
    // A page script cannot open anything the profile does not name.
    assert.deepEqual(await launcher.invoke('open_link', { entry: 'vk' }),
      { rejected: 'Для «vk» в профиле сервера нет ссылки.' });
    assert.deepEqual(await launcher.invoke('open_link', { entry: 'file:///etc/passwd' }),
      { rejected: 'Для «file:///etc/passwd» в профиле сервера нет ссылки.' });
    await sleep(500);
    assert.equal(readText(world.urlCall), null);
  }));

test('a game that ends at once with a failure keeps the window and says so', { timeout: 90_000 }, (t) =>
  inWorld(t, { wine: '/bin/false' }, async ({ world, open }) => {
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });
    await launcher.click('play');
    await launcher.expectPage({
      figure: '100%', text: 'Ошибка: игра завершилась сразу после запуска (код 1).', colour: RED, play: 'enabled',
    }, 10_000);
    await sleep(2500);
    assert.equal((await launcher.page()).text, 'Ошибка: игра завершилась сразу после запуска (код 1).',
      'the window is still there after the close delay');
    await launcher.screenshot('game-ended-at-once');
  }));
