// "Проверить файлы" in the settings panel: when it takes clicks, the status block while the files
// are compared, and every way the check can end.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { startHarness, OUT_DIR } from './harness.mjs';
import { value, error, deferred } from './fake-bridge.mjs';
import { expectStatus, MUTED, GREEN, RED } from './status-block.mjs';

const FOLDER = 'C:\\Games\\GTA San Andreas';
const MIB = 1048576;
const MESSAGE = 'копирование "models": Отказано в доступе. (os error 5)';

const READY = { figure: '100%', text: 'Готов к запуску', cls: 'txt ok', colour: GREEN, bar: 1, play: 'enabled' };
const CHECKING = { figure: '0%', text: 'Проверяю файлы…', cls: 'txt', colour: MUTED, bar: 0, play: 'disabled' };
const checked = (text, cls = 'txt ok', colour = GREEN) => ({ figure: '100%', text, cls, colour, bar: 1, play: 'enabled' });
const counts = (filesRepaired) =>
  value({ filesChecked: 1531, filesRepaired, bytesCompared: 311 * MIB });

const shot = (name) => { mkdirSync(OUT_DIR, { recursive: true }); return path.join(OUT_DIR, `${name}.png`); };
const verifyButton = (page) => page.evaluate(() => (document.getElementById('verify').disabled ? 'disabled' : 'enabled'));

async function openPanel(page) {
  await page.click('#gear');
  await page.waitForFunction(() => document.getElementById('panel').getAnimations().length === 0
    && document.getElementById('panel').classList.contains('open'));
}

let harness;
before(async () => { harness = await startHarness(); });
afterEach(() => harness.closePages());
after(() => harness.close());

describe('the button', () => {
  test('takes clicks only while a folder is set and nothing runs', async () => {
    const { page, bridge } = await harness.open(
      { find_game: value(null), pick_game: value(FOLDER), deploy_and_launch: deferred, verify_and_repair: deferred });
    await openPanel(page);
    assert.equal(await verifyButton(page), 'disabled', 'no folder');
    await page.click('#verify', { force: true });
    assert.equal((await bridge.calls()).some((c) => c.cmd === 'verify_and_repair'), false);
    await page.screenshot({ path: shot('verify-without-folder') });

    await page.click('#change');
    await expectStatus(page, { ...READY, text: 'Папка обновлена' });
    assert.equal(await verifyButton(page), 'enabled', 'a folder picked');
    await page.screenshot({ path: shot('verify-ready') });

    await page.click('#verify');
    await expectStatus(page, CHECKING);
    assert.equal(await verifyButton(page), 'disabled', 'while the check runs');
    assert.deepEqual((await bridge.calls()).at(-1), { cmd: 'verify_and_repair', args: [{ gameDir: FOLDER }] });
    await bridge.settle('verify_and_repair', counts(0));
    assert.equal(await verifyButton(page), 'enabled', 'after the check');

    await page.click('#panelClose');
    await page.click('#play');
    assert.equal(await verifyButton(page), 'disabled', 'while a play installs');
    await bridge.settle('deploy_and_launch', error('В папке игры нет samp.exe'));
    assert.equal(await verifyButton(page), 'enabled', 'after a failed play');
  });
});

describe('a check', () => {
  test('shows the megabytes compared and moves the bar from 0 to 100, the panel closed or open', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), verify_and_repair: deferred });
    await expectStatus(page, READY);
    await openPanel(page);
    await page.click('#verify');
    await expectStatus(page, CHECKING);
    const steps = [
      // bytes done, bytes in all → figure shown
      [0, 400 * MIB, 0],
      [120 * MIB + MIB - 1, 400 * MIB, 30],
      // a repaired file's compared bytes are taken back: the bar stays
      [100 * MIB, 400 * MIB, 30],
      [400 * MIB, 400 * MIB, 100],
    ];
    for (const [bytesDone, bytesTotal, figure] of steps) {
      if (figure === 100) await page.click('#panelClose');
      await bridge.emit('progress', { bytesDone, bytesTotal, filesDone: 1, filesTotal: 2 });
      const text = `Проверяю файлы… ${Math.floor(bytesDone / MIB)} из ${bytesTotal / MIB} МБ`;
      await expectStatus(page, { ...CHECKING, text, figure: `${figure}%`, bar: figure / 100 });
      if (figure === 30 && bytesDone > 120 * MIB) await page.screenshot({ path: shot('verify-in-progress-panel-open') });
    }
    await page.screenshot({ path: shot('verify-in-progress') });
    await bridge.settle('verify_and_repair', counts(0));
    await expectStatus(page, checked('Файлы в порядке'));
    await page.screenshot({ path: shot('verify-all-fine') });
  });

  for (const [what, answer, expected] of [
    ['nothing repaired', counts(0), checked('Файлы в порядке')],
    ['files repaired', counts(3), checked('Исправлено файлов: 3')],
  ]) {
    test(`ends with ${what}`, async () => {
      const { page, bridge } = await harness.open({ find_game: value(FOLDER), verify_and_repair: deferred });
      await expectStatus(page, READY);
      await openPanel(page);
      await page.click('#verify');
      await bridge.emit('progress', { bytesDone: 10 * MIB, bytesTotal: 40 * MIB, filesDone: 1, filesTotal: 4 });
      await bridge.settle('verify_and_repair', answer);
      await expectStatus(page, expected);
      await page.screenshot({ path: shot(`verify-${what.replaceAll(' ', '-')}`) });
      // A late event belongs to no check.
      await bridge.emit('progress', { bytesDone: 40 * MIB, bytesTotal: 40 * MIB, filesDone: 4, filesTotal: 4 });
      await expectStatus(page, expected);
    });
  }

  test('says so while the disk is still writing, and while the last writes reach it', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), verify_and_repair: deferred });
    await expectStatus(page, READY);
    await page.click('#gear');
    await page.click('#verify');
    await page.click('#panelClose');
    for (const [stage, bytesDone, text, figure] of [
      ['copying', 10 * MIB, 'Проверяю файлы… 10 из 40 МБ', 25],
      ['writing', 20 * MIB, 'Проверяю файлы… 20 из 40 МБ, запись на диск', 50],
      ['finishing', 40 * MIB - 1, 'Завершаю проверку…', 99],
    ]) {
      await bridge.emit('progress', { bytesDone, bytesTotal: 40 * MIB, filesDone: 1, filesTotal: 4, stage });
      await expectStatus(page, { ...CHECKING, text, figure: `${figure}%`, bar: figure / 100 });
    }
    await page.screenshot({ path: shot('verify-finishing') });
    await bridge.settle('verify_and_repair', counts(2));
    await expectStatus(page, checked('Исправлено файлов: 2'));
  });

  test('a failure shows "Ошибка: " and the message as for a play, the bar where it was', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), verify_and_repair: deferred });
    await expectStatus(page, READY);
    await openPanel(page);
    await page.click('#verify');
    await bridge.emit('progress', { bytesDone: 10 * MIB, bytesTotal: 40 * MIB, filesDone: 1, filesTotal: 4 });
    await bridge.settle('verify_and_repair', error(MESSAGE));
    await expectStatus(page, {
      figure: '25%', text: `Ошибка: ${MESSAGE}`, cls: 'txt err', colour: RED, bar: 0.25, play: 'enabled',
    });
    assert.equal(await verifyButton(page), 'enabled');
    await page.screenshot({ path: shot('verify-failed') });
  });
});
