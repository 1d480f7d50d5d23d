// The status block and the play button through every state, reached by the
// page's own start-up check and by clicks on its controls.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { startHarness, pollPage, OUT_DIR } from './harness.mjs';
import { value, error, deferred } from './fake-bridge.mjs';
import { expectStatus, MUTED, GREEN, RED } from './status-block.mjs';

const FOLDER = 'C:\\Games\\GTA San Andreas';
// What the Windows shell offers, as the host's start-up data gives it.
const WINDOWS_SHELL = { workProgress: true, elevatedRetry: true, startFailureBox: true };
const OTHER_FOLDER = 'D:\\Игры\\GTA SA';
const PICK_MESSAGE = 'В выбранной папке нет gta_sa.exe';
const LAUNCH_MESSAGE = 'В папке игры нет samp.exe';
const MARKUP = '<b id="injected">жирный</b><img src="x" onerror="window.__hacked=1">';

const CHECKING = { figure: '—', text: 'Проверяю клиент…', cls: 'txt', colour: MUTED, bar: 0, play: 'disabled' };
const READY = { figure: '100%', text: 'Готов к запуску', cls: 'txt ok', colour: GREEN, bar: 1, play: 'enabled' };
const NO_FOLDER = {
  figure: '0%', text: 'Укажите папку GTA: San Andreas (⚙ настройки)', cls: 'txt err', colour: RED, bar: 0, play: 'disabled',
};
const FOLDER_CHANGED = { figure: '100%', text: 'Папка обновлена', cls: 'txt ok', colour: GREEN, bar: 1, play: 'enabled' };
const INSTALLING = { figure: '70%', text: 'Устанавливаю клиент…', cls: 'txt', colour: MUTED, bar: 0.7, play: 'disabled' };
const LAUNCHING = { figure: '100%', text: 'Запуск игры…', cls: 'txt ok', colour: GREEN, bar: 1, play: 'disabled' };
const launchFailed = (message) => ({
  figure: '70%', text: `Ошибка: ${message}`, cls: 'txt err', colour: RED, bar: 0.7, play: 'enabled',
});
const pickFailed = (before, message) => ({ ...before, text: message, cls: 'txt err', colour: RED });

const folderBox = (page) => page.textContent('#path');
const MIB = 1048576;
const shot = (name) => { mkdirSync(OUT_DIR, { recursive: true }); return path.join(OUT_DIR, `${name}.png`); };

let harness;
before(async () => { harness = await startHarness(); });
afterEach(() => harness.closePages());
after(() => harness.close());

describe('start-up check', () => {
  test('shows Checking until find_game answers, then Ready with the folder', async () => {
    const { page, bridge } = await harness.open({ find_game: deferred });
    await expectStatus(page, CHECKING);
    assert.equal(await folderBox(page), '—');

    await bridge.settle('find_game', value(FOLDER));
    await expectStatus(page, READY);
    assert.equal(await folderBox(page), FOLDER);
    assert.deepEqual(await bridge.calls(), [{ cmd: 'find_game', args: [] }]);
  });

  for (const [why, answer] of [
    ['null', value(null)],
    ['an empty string', value('')],
    ['a failure, whose message stays hidden', error('Нет доступа к файлу настроек')],
  ]) {
    test(`shows No folder when find_game gives ${why}`, async () => {
      const { page } = await harness.open({ find_game: answer });
      await expectStatus(page, NO_FOLDER);
      assert.equal(await folderBox(page), 'не выбрана');
    });
  }
});

describe('folder choice', () => {
  for (const [from, findGame] of [['No folder', value(null)], ['Ready', value(FOLDER)]]) {
    test(`a picked folder gives Folder changed from ${from}`, async () => {
      const { page, bridge } = await harness.open({ find_game: findGame, pick_game: value(OTHER_FOLDER) });
      await page.click('#gear');
      await page.click('#change');
      await expectStatus(page, FOLDER_CHANGED);
      assert.equal(await folderBox(page), OTHER_FOLDER);
      assert.deepEqual((await bridge.calls()).at(-1), { cmd: 'pick_game', args: [] });
      assert.equal(await page.getAttribute('#panel', 'class'), 'settings open');
    });
  }

  for (const [from, findGame, before, folder] of [
    ['Ready', value(FOLDER), READY, FOLDER],
    ['No folder', value(null), NO_FOLDER, 'не выбрана'],
  ]) {
    test(`a failed pick from ${from} shows the message alone and keeps figure, bar, button and folder`, async () => {
      const { page } = await harness.open({ find_game: findGame, pick_game: error(PICK_MESSAGE) });
      await expectStatus(page, before);
      await page.click('#gear');
      await page.click('#change');
      await expectStatus(page, pickFailed(before, PICK_MESSAGE));
      assert.equal(await folderBox(page), folder);
    });
  }

  for (const [why, cancelled] of [['null', value(null)], ['an empty string', value('')]]) {
    test(`a cancelled pick (${why}) changes nothing, and an earlier red message stays`, async () => {
      const { page, bridge } = await harness.open({ find_game: value(FOLDER), pick_game: error(PICK_MESSAGE) });
      await page.click('#gear');
      await page.click('#change');
      const failed = pickFailed(READY, PICK_MESSAGE);
      await expectStatus(page, failed);

      await bridge.answer('pick_game', cancelled);
      await page.click('#change');
      await page.waitForFunction(() => window.__fakeBridge.calls.length === 3);
      await expectStatus(page, failed);
      assert.equal(await folderBox(page), FOLDER);
    });
  }
});

describe('launch', () => {
  test('Installing, then Launching, and the window closes 1600 ms after success', async () => {
    const { page, bridge } = await harness.open(
      { find_game: value(FOLDER), deploy_and_launch: deferred }, { clock: true });
    await expectStatus(page, READY);
    await page.clock.pauseAt(60_000);

    await page.click('#play');
    await expectStatus(page, INSTALLING);
    assert.deepEqual((await bridge.calls()).at(-1), { cmd: 'deploy_and_launch', args: [{ gameDir: FOLDER }] });

    await bridge.settle('deploy_and_launch', value(null));
    await expectStatus(page, LAUNCHING);
    await page.clock.runFor(1599);
    assert.deepEqual(await bridge.windowOps(), []);
    await page.clock.runFor(1);
    assert.deepEqual(await bridge.windowOps(), ['close']);
    await expectStatus(page, LAUNCHING);
  });

  test('a failed launch keeps 70%, shows the message after "Ошибка: " and lets the player retry', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), deploy_and_launch: deferred });
    await expectStatus(page, READY);
    await page.click('#play');
    await bridge.settle('deploy_and_launch', error(LAUNCH_MESSAGE));
    await expectStatus(page, launchFailed(LAUNCH_MESSAGE));

    await page.click('#play');
    await expectStatus(page, INSTALLING);
    assert.equal((await bridge.calls()).filter((c) => c.cmd === 'deploy_and_launch').length, 2);
    assert.deepEqual(await bridge.windowOps(), []);
  });

  test('progress moves the bar from 70% toward 99% by the bytes copied, in whole megabytes', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), deploy_and_launch: deferred });
    await expectStatus(page, READY);
    await bridge.emit('progress', { bytesDone: 0, bytesTotal: 400 * MIB, filesDone: 0, filesTotal: 1000 });
    await expectStatus(page, READY); // no deploy under way: nothing to show

    await page.click('#play');
    await expectStatus(page, INSTALLING);
    const steps = [
      // bytes done, bytes in all → figure shown
      [0, 400 * MIB, 'Устанавливаю клиент… 0 из 400 МБ', 70],
      [120 * MIB + MIB - 1, 400 * MIB, 'Устанавливаю клиент… 120 из 400 МБ', 78],
      [200 * MIB, 400 * MIB, 'Устанавливаю клиент… 200 из 400 МБ', 84],
      // a late event with less done never moves the bar back
      [150 * MIB, 400 * MIB, 'Устанавливаю клиент… 150 из 400 МБ', 84],
      // a total that is no whole number of megabytes: its last one only once all of it is done
      [400 * MIB + 99, 400 * MIB + 100, 'Устанавливаю клиент… 399 из 400 МБ', 98],
      [400 * MIB, 400 * MIB, 'Устанавливаю клиент… 400 из 400 МБ', 99],
    ];
    for (const [bytesDone, bytesTotal, text, figure] of steps) {
      await bridge.emit('progress', { bytesDone, bytesTotal, filesDone: 1, filesTotal: 2 });
      await expectStatus(page, { ...INSTALLING, text, figure: `${figure}%`, bar: figure / 100 });
      if (figure === 84) await page.screenshot({ path: shot('installing-with-progress') });
    }
    await bridge.settle('deploy_and_launch', value(null));
    await expectStatus(page, LAUNCHING);
  });

  test('the whole megabytes show only once every byte is done', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), deploy_and_launch: deferred });
    await expectStatus(page, READY);
    await page.click('#play');
    const total = 768 * MIB + 100;
    for (const [bytesDone, text] of [
      [total - 1, 'Устанавливаю клиент… 767 из 768 МБ'],
      [total, 'Устанавливаю клиент… 768 из 768 МБ'],
    ]) {
      await bridge.emit('progress', { bytesDone, bytesTotal: total, filesDone: 1, filesTotal: 2 });
      assert.equal(await pollPage(page, () => document.getElementById('txt').textContent, undefined, (t) => t === text), text);
    }
  });

  test('a package of nothing stays at 70%, and a failure leaves the bar where progress left it', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), deploy_and_launch: deferred });
    await expectStatus(page, READY);
    await page.click('#play');
    await bridge.emit('progress', { bytesDone: 0, bytesTotal: 0, filesDone: 0, filesTotal: 0 });
    await expectStatus(page, { ...INSTALLING, text: 'Устанавливаю клиент… 0 из 0 МБ' });
    await bridge.emit('progress', { bytesDone: 3 * MIB, bytesTotal: 10 * MIB, filesDone: 1, filesTotal: 4 });
    await expectStatus(page, { ...INSTALLING, text: 'Устанавливаю клиент… 3 из 10 МБ', figure: '78%', bar: 0.78 });
    await bridge.settle('deploy_and_launch', error(LAUNCH_MESSAGE));
    await expectStatus(page, { ...launchFailed(LAUNCH_MESSAGE), figure: '78%', bar: 0.78 });
    await page.screenshot({ path: shot('launch-failed-after-progress') });

    // Events that come after the answer belong to no deploy.
    await bridge.emit('progress', { bytesDone: 10 * MIB, bytesTotal: 10 * MIB, filesDone: 4, filesTotal: 4 });
    await expectStatus(page, { ...launchFailed(LAUNCH_MESSAGE), figure: '78%', bar: 0.78 });
  });

  test('the play button sends the folder picked last', async () => {
    const { page, bridge } = await harness.open(
      { find_game: value(null), pick_game: value(OTHER_FOLDER), deploy_and_launch: deferred });
    await expectStatus(page, NO_FOLDER);
    await page.click('#gear');
    await page.click('#change');
    await expectStatus(page, FOLDER_CHANGED);
    await page.click('#gear');
    await page.click('#play');
    await expectStatus(page, INSTALLING);
    assert.deepEqual((await bridge.calls()).at(-1), { cmd: 'deploy_and_launch', args: [{ gameDir: OTHER_FOLDER }] });
  });
});

describe('a game folder the player may not write', () => {
  const NO_RIGHTS = 'копирование "samp.dll": Отказано в доступе. (os error 5) Нет прав на запись в папку игры.';
  const FULL_DISK = 'копирование "samp.dll": Недостаточно места на диске. (os error 112)';
  const CANCELLED = 'запуск с правами администратора отменён';
  const retryShown = (page) => page.isVisible('#elevate');
  const elevatedCalls = async (bridge) =>
    (await bridge.calls()).filter((c) => c.cmd === 'deploy_and_launch_elevated');

  test('on Windows the message offers the retry with administrator rights, which plays once', async () => {
    const { page, bridge } = await harness.open(
      { find_game: value(FOLDER), deploy_and_launch: error(NO_RIGHTS), deploy_and_launch_elevated: deferred },
      { capabilities: WINDOWS_SHELL, clock: true });
    await expectStatus(page, READY);
    assert.equal(await retryShown(page), false);
    await page.clock.pauseAt(60_000);
    await page.click('#play');
    await expectStatus(page, launchFailed(NO_RIGHTS));
    assert.equal(await retryShown(page), true);
    assert.equal(await page.textContent('#elevate'), 'Повторить с правами администратора');

    await page.dblclick('#elevate', { force: true });
    await expectStatus(page, INSTALLING);
    assert.equal(await retryShown(page), false);
    assert.deepEqual(await elevatedCalls(bridge), [{ cmd: 'deploy_and_launch_elevated', args: [{ gameDir: FOLDER }] }]);

    await bridge.settle('deploy_and_launch_elevated', value(null));
    await expectStatus(page, LAUNCHING);
    await page.clock.runFor(1600);
    assert.deepEqual(await bridge.windowOps(), ['close']);
  });

  test('a declined prompt shows the cancel and leaves the page usable', async () => {
    const { page, bridge } = await harness.open(
      { find_game: value(FOLDER), deploy_and_launch: error(NO_RIGHTS), deploy_and_launch_elevated: error(CANCELLED) },
      { capabilities: WINDOWS_SHELL });
    await expectStatus(page, READY);
    await page.click('#play');
    await page.click('#elevate');
    await expectStatus(page, launchFailed(CANCELLED));
    assert.equal(await page.textContent('#txt'), 'Ошибка: запуск с правами администратора отменён');
    assert.equal(await retryShown(page), false);

    await page.click('#play');
    await expectStatus(page, launchFailed(NO_RIGHTS));
    assert.equal(await retryShown(page), true, 'the same failure offers it again');
    assert.equal((await elevatedCalls(bridge)).length, 1);
  });

  for (const [why, capabilities, message] of [
    ['another failure on Windows', WINDOWS_SHELL, FULL_DISK],
    ['the sentence inside a longer message', WINDOWS_SHELL, NO_RIGHTS + ' (и ещё)'],
    ['the same failure on Linux, whose shell offers no retry', {}, NO_RIGHTS],
  ]) {
    test(`no retry for ${why}`, async () => {
      const { page } = await harness.open(
        { find_game: value(FOLDER), deploy_and_launch: error(message) }, { capabilities });
      await expectStatus(page, READY);
      await page.click('#play');
      await expectStatus(page, launchFailed(message));
      assert.equal(await retryShown(page), false);
    });
  }

  test('a folder picked after the failure takes the retry away', async () => {
    const { page } = await harness.open(
      { find_game: value(FOLDER), deploy_and_launch: error(NO_RIGHTS), pick_game: value(OTHER_FOLDER) },
      { capabilities: WINDOWS_SHELL });
    await expectStatus(page, READY);
    await page.click('#play');
    await expectStatus(page, launchFailed(NO_RIGHTS));
    await page.click('#gear');
    await page.click('#change');
    await expectStatus(page, FOLDER_CHANGED);
    assert.equal(await retryShown(page), false);
  });

  test('the retry sits between the status and the play button, which stay in place', async () => {
    const { page } = await harness.open(
      { find_game: value(FOLDER), deploy_and_launch: error(NO_RIGHTS) }, { capabilities: WINDOWS_SHELL });
    await expectStatus(page, READY);
    const places = () => page.evaluate(() => Object.fromEntries(['pct', 'bar', 'play', 'txt', 'elevate'].map((name) => {
      const r = document.querySelector(`#${name}, .${name}`).getBoundingClientRect();
      return [name, { left: r.left, right: r.right, top: r.top, bottom: r.bottom }];
    })));
    const before = await places();
    await page.click('#play');
    await expectStatus(page, launchFailed(NO_RIGHTS));
    const after = await places();
    for (const id of ['pct', 'bar', 'play', 'txt']) assert.deepEqual(after[id], before[id], id);
    assert.ok(after.elevate.left >= after.txt.right, 'right of the message');
    assert.ok(after.elevate.right <= after.play.left, 'left of the play button');
    assert.ok(after.elevate.bottom <= 600 && after.elevate.top >= after.pct.top);
  });
});

describe('messages are text, never markup', () => {
  const assertShownAsText = async (page, selector, expected) => {
    assert.equal(await page.textContent(selector), expected);
    assert.equal(await page.$$eval(`${selector} *`, (children) => children.length), 0);
    assert.equal(await page.evaluate(() => document.getElementById('injected') === null && !window.__hacked), true);
  };

  test('a failed pick', async () => {
    const { page } = await harness.open({ find_game: value(FOLDER), pick_game: error(MARKUP) });
    await page.click('#gear');
    await page.click('#change');
    await expectStatus(page, pickFailed(READY, MARKUP));
    await assertShownAsText(page, '#txt', MARKUP);
  });

  test('a failed launch', async () => {
    const { page } = await harness.open({ find_game: value(FOLDER), deploy_and_launch: error(MARKUP) });
    await expectStatus(page, READY);
    await page.click('#play');
    await expectStatus(page, launchFailed(MARKUP));
    await assertShownAsText(page, '#txt', `Ошибка: ${MARKUP}`);
  });

  test('a folder name', async () => {
    const { page } = await harness.open({ find_game: value(MARKUP) });
    await expectStatus(page, READY);
    await assertShownAsText(page, '#path', MARKUP);
  });
});

describe('a long message keeps the bottom bar in place', () => {
  // Where the bar, the figure and the play button are, and whether the whole text can be read.
  const readBottom = () => {
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { top: Math.round(r.top), bottom: Math.round(r.bottom) };
    };
    const txt = document.getElementById('txt');
    txt.scrollTop = txt.scrollHeight;
    const lastLine = document.createRange();
    lastLine.selectNodeContents(txt);
    const rects = [...lastLine.getClientRects()];
    const end = rects[rects.length - 1];
    const shown = txt.getBoundingClientRect();
    return {
      places: { pct: box('pct'), bar: box('bari'), play: box('play') },
      lastLineVisible: end.top >= shown.top - 1 && end.bottom <= shown.bottom + 1,
      insideWindow: document.getElementById('bari').getBoundingClientRect().bottom <= window.innerHeight,
    };
  };

  test('the bar, the figure and the play button stay where they are, and the end of the text can be scrolled to', async () => {
    const short = 'Нет доступа';
    const three = 'копирование "models": ' + 'Отказано в доступе к файлу игры, '.repeat(4) + '(os error 13)';
    const long = 'копирование "' + 'очень-длинное-имя-папки-клиента/'.repeat(8) + '": Файловая система доступна только для чтения (os error 30)';
    assert.ok(long.length >= 250);
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), deploy_and_launch: error(short) });
    await expectStatus(page, READY);
    await page.click('#play');
    await expectStatus(page, launchFailed(short));
    const reference = await page.evaluate(readBottom);
    assert.ok(reference.insideWindow);
    for (const message of [three, long]) {
      await bridge.answer('deploy_and_launch', error(message));
      await page.click('#play');
      await expectStatus(page, launchFailed(message));
      const now = await page.evaluate(readBottom);
      assert.deepEqual(now.places, reference.places, `${message.length} characters`);
      assert.ok(now.insideWindow);
      assert.ok(now.lastLineVisible, 'the end of the message scrolls into view');
    }
  });
});
