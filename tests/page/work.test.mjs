// Controls that mean what they show: nothing takes a click while a play or a check runs, the
// settings panel tells the player what their folder pick and check did, the keyboard finds its
// way, and a game that ends at once keeps the window open.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { startHarness, pollPage, OUT_DIR } from './harness.mjs';
import { value, error, deferred } from './fake-bridge.mjs';
import { expectStatus, GREEN, RED } from './status-block.mjs';

const FOLDER = 'C:\\Games\\GTA San Andreas';
const MIB = 1048576;
const READY = { figure: '100%', text: 'Готов к запуску', cls: 'txt ok', colour: GREEN, bar: 1, play: 'enabled' };
const shot = (name) => { mkdirSync(OUT_DIR, { recursive: true }); return path.join(OUT_DIR, `${name}.png`); };

const controls = () => Object.fromEntries(['play', 'change', 'verify'].map((id) =>
  [id, document.getElementById(id).disabled ? 'disabled' : 'enabled']));
const noteShown = () => {
  const note = document.getElementById('note');
  return { text: note.textContent, colour: getComputedStyle(note).color };
};
async function openPanel(page) {
  await page.click('#gear');
  await page.waitForFunction(() => document.getElementById('panel').getAnimations().length === 0
    && document.getElementById('panel').classList.contains('open'));
}
const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.className);

let harness;
before(async () => { harness = await startHarness(); });
afterEach(() => harness.closePages());
after(() => harness.close());

describe('while the launcher works', () => {
  for (const [what, command, start, result] of [
    ['a play', 'deploy_and_launch', async (page) => { await page.click('#play'); await openPanel(page); },
      error('В папке игры нет samp.exe')],
    ['a check', 'verify_and_repair', async (page) => { await openPanel(page); await page.click('#verify'); },
      value({ filesChecked: 3, filesRepaired: 0, filesKept: 0, bytesCompared: 9 })],
  ]) {
    test(`${what}: the folder change, the check and play take no click, and none is replayed after`, async () => {
      const { page, bridge } = await harness.open(
        { find_game: value(FOLDER), pick_game: value('D:\\GTA'), [command]: deferred });
      await expectStatus(page, READY);
      await start(page);
      assert.deepEqual(await page.evaluate(controls), { play: 'disabled', change: 'disabled', verify: 'disabled' });
      for (const id of ['change', 'verify', 'play']) {
        await page.click(`#${id}`, { force: true });
        await page.focus(`#${id}`).catch(() => {});
        await page.keyboard.press('Enter');
      }
      await bridge.settle(command, result);
      await pollPage(page, controls, undefined, (c) => c.change === 'enabled');
      assert.deepEqual(await page.evaluate(controls), { play: 'enabled', change: 'enabled', verify: 'enabled' });
      await new Promise((r) => setTimeout(r, 200));
      assert.deepEqual((await bridge.calls()).map((c) => c.cmd), ['find_game', command]);
    });
  }
});

describe('feedback in the panel', () => {
  test('the folder row shows a pick that failed, and the status block keeps it too', async () => {
    const MESSAGE = 'В выбранной папке нет gta_sa.exe';
    const { page } = await harness.open({ find_game: value(FOLDER), pick_game: error(MESSAGE) });
    await openPanel(page);
    await page.click('#change');
    assert.deepEqual(await pollPage(page, noteShown, undefined, (n) => n.text !== ''), { text: MESSAGE, colour: RED });
    assert.equal(await page.textContent('#txt'), MESSAGE);
    await page.screenshot({ path: shot('panel-pick-failed') });
  });

  test('the folder row follows a check from its progress to its result', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), verify_and_repair: deferred });
    await openPanel(page);
    await page.click('#verify');
    await bridge.emit('progress', { bytesDone: 100 * MIB, bytesTotal: 311 * MIB, filesDone: 500, filesTotal: 1531 });
    assert.equal((await pollPage(page, noteShown, undefined, (n) => n.text.includes('100 из'))).text,
      'Проверяю файлы… 100 из 311 МБ');
    await page.screenshot({ path: shot('panel-checking') });
    await bridge.settle('verify_and_repair', value({ filesChecked: 1531, filesRepaired: 2, filesKept: 0, bytesCompared: 1 }));
    assert.deepEqual(await pollPage(page, noteShown, undefined, (n) => n.text.startsWith('Исправлено')),
      { text: 'Исправлено файлов: 2', colour: GREEN });
    assert.equal(await page.textContent('#txt'), 'Исправлено файлов: 2');
  });
});

describe('the keyboard', () => {
  test('ИГРАТЬ has the focus when the page is ready, with a ring; Enter plays', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), deploy_and_launch: deferred });
    await expectStatus(page, READY);
    assert.equal(await focused(page), 'play');
    const ring = await page.evaluate(() => {
      const style = getComputedStyle(document.getElementById('play'));
      return `${style.outlineStyle} ${style.outlineColor}`;
    });
    assert.equal(ring, 'solid rgb(231, 201, 136)');
    await page.keyboard.press('Enter');
    await pollPage(page, () => window.__fakeBridge.calls.length, undefined, (n) => n === 2);
    assert.equal((await bridge.calls())[1].cmd, 'deploy_and_launch');
  });

  test('without a folder the gear has the focus', async () => {
    const { page } = await harness.open({ find_game: value(null) });
    await pollPage(page, () => document.getElementById('txt').className, undefined, (c) => c === 'txt err');
    assert.equal(await focused(page), 'gear');
  });

  test('Tab stays inside the open panel; Escape closes it and gives the focus back to the gear', async () => {
    const { page } = await harness.open({ find_game: value(FOLDER) });
    await expectStatus(page, READY);
    await openPanel(page);
    const stops = [];
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Tab');
      stops.push(await focused(page));
    }
    assert.deepEqual(stops, ['panelClose', 'change', 'verify', 'panelClose', 'change']);
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'panelClose');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'verify');
    await page.screenshot({ path: shot('panel-keyboard') });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('panel').classList.contains('open'));
    assert.equal(await focused(page), 'gear');
    assert.equal(await page.evaluate(() => document.getElementById('scrim').classList.contains('on')), false);
  });
});

describe('the started game', () => {
  test('one that ends with a failure before the window closes keeps the window, with the message', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), deploy_and_launch: deferred }, { clock: true });
    await expectStatus(page, READY);
    await page.clock.pauseAt(60_000);
    await page.click('#play');
    await bridge.settle('deploy_and_launch', value(null));
    await expectStatus(page, { ...READY, text: 'Запуск игры…', play: 'disabled' });
    await page.clock.runFor(300);
    await bridge.emit('game_exit', { code: 1, message: 'игра завершилась сразу после запуска (код 1).' });
    await page.clock.runFor(5000);
    await expectStatus(page, {
      figure: '100%', text: 'Ошибка: игра завершилась сразу после запуска (код 1).', cls: 'txt err', colour: RED, bar: 1,
      play: 'enabled',
    });
    assert.deepEqual(await bridge.windowOps(), []);
    await page.screenshot({ path: shot('game-ended-at-once') });
  });

  test('one that keeps running lets the window close 1600 ms after the start', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), deploy_and_launch: value(null) }, { clock: true });
    await expectStatus(page, READY);
    await page.clock.pauseAt(60_000);
    await page.click('#play');
    await expectStatus(page, { ...READY, text: 'Запуск игры…', play: 'disabled' });
    await page.clock.runFor(1700);
    assert.deepEqual(await bridge.windowOps(), ['close']);
    // What the game does after that changes nothing.
    await bridge.emit('game_exit', { code: 3, message: 'игра завершилась сразу после запуска (код 3).' });
    assert.equal(await page.textContent('#txt'), 'Запуск игры…');
  });
});
