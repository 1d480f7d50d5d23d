// The launcher's facts on the page: the server line with its live status, the settings panel's
// server field and version, and the tiles and cards of the profile.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { startHarness, pollPage, OUT_DIR } from './harness.mjs';
import { value, error, FACTS } from './fake-bridge.mjs';
import { RED } from './status-block.mjs';

const FOLDER = 'C:\\Games\\GTA San Andreas';
const WITH_STATUS = { ...FACTS, server: '203.0.113.7 : 7777', status: true };
const AMBER = 'rgb(224, 165, 74)';
const GREEN_DOT = 'rgb(87, 192, 122)';
const GREY_DOT = 'rgb(107, 112, 120)';
const shot = (name) => { mkdirSync(OUT_DIR, { recursive: true }); return path.join(OUT_DIR, `${name}.png`); };

// The server line as the player sees it: its text, its dot and its tooltip.
function readServerLine() {
  const line = document.getElementById('server');
  const dot = document.getElementById('serverDot');
  const shown = getComputedStyle(dot).display !== 'none';
  return {
    text: line.innerText.replace(/\s+/g, ' ').trim(),
    dot: shown ? getComputedStyle(dot).backgroundColor : 'none',
    tooltip: line.title,
  };
}
const serverLine = (page, text) =>
  pollPage(page, readServerLine, undefined, (l) => text === undefined || l.text === text);

let harness;
before(async () => { harness = await startHarness(); });
afterEach(() => harness.closePages());
after(() => harness.close());

describe('the server line', () => {
  test('shows the launcher\'s address, asks for the status once the page is ready, and follows each answer', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), watch_server: value(null) },
      { facts: WITH_STATUS });
    assert.deepEqual(await serverLine(page, '203.0.113.7 : 7777 · проверяю…'),
      { text: '203.0.113.7 : 7777 · проверяю…', dot: AMBER, tooltip: '' });
    await pollPage(page, () => window.__fakeBridge.calls.length, undefined, (n) => n === 2);
    assert.deepEqual((await bridge.calls()).map((c) => c.cmd), ['find_game', 'watch_server']);
    await page.screenshot({ path: shot('server-checking') });

    for (const [event, expected, picture] of [
      [{ state: 'online', players: 123, maxPlayers: 1000, hostname: 'Valdoro RP | Сервер 1', ms: 45 },
        { text: '203.0.113.7 : 7777 · онлайн 123 / 1000', dot: GREEN_DOT, tooltip: 'Valdoro RP | Сервер 1 · 45 мс' },
        'server-online'],
      [{ state: 'offline' }, { text: '203.0.113.7 : 7777 · нет ответа', dot: GREY_DOT, tooltip: '' }, 'server-offline'],
      [{ state: 'online', players: 65535, maxPlayers: 65535, hostname: '', ms: 3 },
        { text: '203.0.113.7 : 7777 · онлайн 65535 / 65535', dot: GREEN_DOT, tooltip: '3 мс' }, null],
    ]) {
      await bridge.emit('server', event);
      assert.deepEqual(await serverLine(page, expected.text), expected);
      if (picture) await page.screenshot({ path: shot(picture) });
    }
    assert.equal(await page.textContent('#serverField'), '203.0.113.7 : 7777');
  });

  test('a server\'s texts are shown as text, never as markup', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), watch_server: value(null) },
      { facts: WITH_STATUS });
    const hostname = '<img src=x onerror="window.__hacked=1"><b>RP</b>';
    await bridge.emit('server', { state: 'online', players: 1, maxPlayers: 2, hostname, ms: 9 });
    const line = await serverLine(page, '203.0.113.7 : 7777 · онлайн 1 / 2');
    assert.equal(line.tooltip, `${hostname} · 9 мс`);
    assert.equal(await page.evaluate(() => document.querySelector('#server img, #server b') === null && !window.__hacked), true);
  });

  test('with "status": false the line is the address alone and nothing is asked', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER) },
      { facts: { ...FACTS, server: 'play.valdoro.example : 7010', status: false } });
    await pollPage(page, () => document.getElementById('txt').textContent, undefined, (t) => t === 'Готов к запуску');
    assert.deepEqual(await serverLine(page), { text: 'play.valdoro.example : 7010', dot: 'none', tooltip: '' });
    assert.deepEqual((await bridge.calls()).map((c) => c.cmd), ['find_game']);
  });

  test('the panel shows the server and the build\'s version', async () => {
    const { page } = await harness.open({ find_game: value(FOLDER) }, { facts: { ...FACTS, version: '1.2.3' } });
    assert.equal(await page.textContent('#serverField'), '127.0.0.1 : 7777');
    assert.equal(await page.textContent('#version'), 'Valdoro Launcher · 1.2.3');
  });
});

describe('tiles and cards of the profile', () => {
  const PROFILE = {
    ...FACTS,
    links: { site: true, discord: true, telegram: false, vk: false, youtube: true, forum: false },
    news: [{ tag: 'Открытие', title: 'Сезон «Туман» уже идёт', link: false }, { tag: 'Форум', title: 'Правила', link: true }],
  };
  const look = (selector) => {
    const style = getComputedStyle(document.querySelector(selector));
    return { cursor: style.cursor, opacity: style.opacity, transform: style.transform, border: style.borderTopColor };
  };

  test('an entry with a link opens it by name; one without is dimmed, with no pointer and no hover', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), open_link: value(null) }, { facts: PROFILE });
    await pollPage(page, () => document.getElementById('txt').textContent, undefined, (t) => t === 'Готов к запуску');
    assert.deepEqual(await page.$$eval('.card', (cards) => cards.map((c) => c.innerText.replace(/\s+/g, ' ').trim())),
      ['ОТКРЫТИЕ Сезон «Туман» уже идёт', 'ФОРУМ Правила']);

    await page.click('.soc[data-entry="discord"]');
    await page.click('.card[data-entry="news2"]');
    // Clicks on what has no link lead nowhere.
    await page.click('.soc[data-entry="vk"]', { force: true });
    await page.click('.card[data-entry="news1"]');
    await pollPage(page, () => window.__fakeBridge.calls.length, undefined, (n) => n === 3);
    assert.deepEqual((await bridge.calls()).slice(1),
      [{ cmd: 'open_link', args: [{ entry: 'discord' }] }, { cmd: 'open_link', args: [{ entry: 'news2' }] }]);

    await page.hover('.soc[data-entry="vk"]', { force: true });
    assert.deepEqual(await pollPage(page, look, '.soc[data-entry="vk"]', (l) => l.opacity === '0.35'),
      { cursor: 'default', opacity: '0.35', transform: 'none', border: 'rgba(255, 255, 255, 0.08)' });
    await page.hover('.card[data-entry="news1"]');
    assert.deepEqual(await page.evaluate(look, '.card[data-entry="news1"]'),
      { cursor: 'default', opacity: '1', transform: 'none', border: 'rgba(255, 255, 255, 0.08)' });
    await page.hover('.card[data-entry="news2"]');
    assert.equal((await page.evaluate(look, '.card[data-entry="news2"]')).cursor, 'pointer');
    // The tabs open nothing, so they show no pointer either.
    for (const tab of ['.tabs a.active', '.tabs a:last-child']) {
      await page.hover(tab);
      assert.equal((await page.evaluate(look, tab)).cursor, 'default', tab);
    }
    await page.mouse.move(520, 560);
    await page.screenshot({ path: shot('profile-links') });
  });

  test('a link that cannot be opened says so', async () => {
    const MESSAGE = 'не удалось открыть ссылку: нет программы для https';
    const { page } = await harness.open({ find_game: value(FOLDER), open_link: error(MESSAGE) }, { facts: PROFILE });
    await pollPage(page, () => document.getElementById('txt').textContent, undefined, (t) => t === 'Готов к запуску');
    await page.click('.soc[data-entry="site"]');
    const shown = await pollPage(page, () => [document.getElementById('txt').textContent,
      getComputedStyle(document.getElementById('txt')).color], undefined, ([t]) => t !== 'Готов к запуску');
    assert.deepEqual(shown, [`Ошибка: ${MESSAGE}`, RED]);
  });
});
