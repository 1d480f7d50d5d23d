// Client updates on the page: what the launcher's check found, the fetch with its speed and time
// left, the install that follows, a fetch that fails, and the news of the server's update.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { startHarness, pollPage, OUT_DIR } from './harness.mjs';
import { value, error, deferred, FACTS } from './fake-bridge.mjs';
import { expectStatus, readStatus, MUTED, GREEN, RED } from './status-block.mjs';

const FOLDER = 'C:\\Games\\GTA San Andreas';
const MIB = 1048576;
const WITH_UPDATES = { ...FACTS, update: true };
const GOLD_SOFT = 'rgb(231, 201, 136)';
const READY = { figure: '100%', text: 'Готов к запуску', cls: 'txt ok', colour: GREEN, bar: 1, play: 'enabled' };
const AVAILABLE = {
  figure: '100%', text: 'Доступно обновление клиента: 120 МБ', cls: 'txt upd', colour: GOLD_SOFT, bar: 1, play: 'enabled',
};
const fetching = (text, figure) => ({ figure: `${figure}%`, text, cls: 'txt', colour: MUTED, bar: figure / 100, play: 'disabled' });
const INSTALLING = { figure: '70%', text: 'Устанавливаю клиент…', cls: 'txt', colour: MUTED, bar: 0.7, play: 'disabled' };
const FETCH_FAILED = 'Не удалось обновить клиент: на сервере обновлений нет нужного файла (ошибка 404). Можно играть с текущим клиентом.';
const OFFLINE = 'Обновление клиента недоступно: сервер обновлений недоступен.';
const MARKUP = '<img src="x" onerror="window.__hacked=1"><b>жирный</b>';
const shot = (name) => { mkdirSync(OUT_DIR, { recursive: true }); return path.join(OUT_DIR, `${name}.png`); };

const quietNote = (page) => page.evaluate(() => {
  const note = document.getElementById('updnote');
  return { text: note.textContent, tooltip: note.title, colour: getComputedStyle(note).color };
});
const cards = (page) => page.$$eval('#cards .card', (all) => all.map((card) => ({
  element: card.tagName.toLowerCase(),
  entry: card.dataset.entry,
  tag: card.querySelector('.tag').textContent,
  title: card.querySelector('.t').textContent,
  children: card.querySelectorAll('img, b').length,
})));
const calls = async (bridge) => (await bridge.calls()).map((c) => c.cmd);

let harness;
before(async () => { harness = await startHarness(); });
afterEach(() => harness.closePages());
after(() => harness.close());

// The page as the launcher opens it with an update source, ready to play.
async function openReady(answers = {}, options = {}) {
  const opened = await harness.open({ find_game: value(FOLDER), check_update: value(null), ...answers },
    { facts: WITH_UPDATES, ...options });
  await expectStatus(opened.page, READY);
  return opened;
}

describe('the check', () => {
  test('is asked once the page is ready, and only where the launcher looks for updates', async () => {
    const { bridge } = await openReady();
    await pollPage(bridge.page, () => window.__fakeBridge.calls.length, undefined, (n) => n === 2);
    assert.deepEqual(await calls(bridge), ['find_game', 'check_update']);

    const without = await harness.open({ find_game: value(FOLDER) });
    await expectStatus(without.page, READY);
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(await calls(without.bridge), ['find_game']);
  });

  for (const [what, events, shown, note] of [
    ['an update', [{ state: 'available', bytes: 120 * MIB - 5, files: 10, version: 7 }], AVAILABLE, ''],
    // a few kilobytes still read as a megabyte to fetch, not as nothing
    ['a small update', [{ state: 'available', bytes: 4096, files: 1, version: 7 }],
      { ...AVAILABLE, text: 'Доступно обновление клиента: 1 МБ' }, ''],
    ['the newest client', [{ state: 'current' }], READY, ''],
    ['a failed check, as a quiet note', [{ state: 'unchecked', message: OFFLINE }], READY, OFFLINE],
    ['a later check that found nothing after one that found an update',
      [{ state: 'available', bytes: 120 * MIB, files: 10, version: 7 }, { state: 'current' }], READY, ''],
    ['a later check that failed after one that found an update',
      [{ state: 'available', bytes: 120 * MIB, files: 10, version: 7 }, { state: 'unchecked', message: 'Нет связи.' }],
      READY, 'Нет связи.'],
  ]) {
    test(`${what}: the status block and the note beside the figure`, async () => {
      const { page, bridge } = await openReady();
      for (const event of events) await bridge.emit('update', event);
      await expectStatus(page, shown);
      assert.deepEqual(await quietNote(page), { text: note, tooltip: note, colour: 'rgb(111, 117, 125)' });
      // Seen whole, not cut short.
      assert.equal(await page.$eval('#updnote', (n) => n.scrollHeight <= n.clientHeight), true);
    });
  }

  test('an update never hides that the folder is missing, and shows once a folder is picked', async () => {
    const { page, bridge } = await harness.open({ find_game: value(null), pick_game: value(FOLDER), check_update: value(null) },
      { facts: WITH_UPDATES });
    await pollPage(page, () => document.getElementById('txt').className, undefined, (c) => c === 'txt err');
    await bridge.emit('update', { state: 'available', bytes: 120 * MIB, files: 10, version: 7 });
    assert.equal((await readStatus(page)).text, 'Укажите папку GTA: San Andreas (⚙ настройки)');
    await page.click('#gear');
    await page.click('#change');
    await expectStatus(page, { ...READY, text: 'Папка обновлена' });
    // The folder's confirmation stays until the next outcome replaces it.
    await bridge.emit('update', { state: 'available', bytes: 120 * MIB, files: 10, version: 7 });
    assert.equal((await readStatus(page)).text, 'Папка обновлена');
  });

  test('a message with markup is shown as its characters', async () => {
    const { page, bridge } = await openReady();
    await bridge.emit('update', { state: 'unchecked', message: MARKUP });
    assert.equal((await quietNote(page)).text, MARKUP);
    assert.equal(await page.$$eval('#updnote *', (all) => all.length), 0);
    assert.equal(await page.evaluate(() => window.__hacked), undefined);
  });
});

describe('a play with an update', () => {
  test('fetches with the speed over the last seconds and the time left, then installs and launches', async () => {
    const { page, bridge } = await openReady({ deploy_and_launch: deferred }, { clock: true });
    await page.clock.pauseAt(60_000);
    await bridge.emit('update', { state: 'available', bytes: 120 * MIB, files: 10, version: 7 });
    await expectStatus(page, AVAILABLE);
    await page.click('#play');
    await expectStatus(page, fetching('Загружаю обновление… 0 из 120 МБ', 0));
    await bridge.emit('play_stage', { stage: 'fetch', bytes: 120 * MIB });
    const progress = (bytesDone, stage = 'copying') =>
      bridge.emit('progress', { bytesDone, bytesTotal: 120 * MIB, filesDone: 0, filesTotal: 10, stage });
    // [ms since the press, MiB fetched by then (none: no event), text, figure]
    const steps = [
      // a second without a byte: the speed says so, with no time left to guess
      [1000, null, 'Загружаю обновление… 0 из 120 МБ · 0,0 МБ/с', 0],
      [1000, 8.5, 'Загружаю обновление… 8 из 120 МБ · 8,5 МБ/с · осталось 14 с', 4],
      [2000, 17, 'Загружаю обновление… 17 из 120 МБ · 8,5 МБ/с · осталось 13 с', 9],
      [3000, 25.5, 'Загружаю обновление… 25 из 120 МБ · 8,5 МБ/с · осталось 12 с', 14],
      [4000, 34, 'Загружаю обновление… 34 из 120 МБ · 8,5 МБ/с · осталось 11 с', 19],
      [5000, 42.5, 'Загружаю обновление… 42 из 120 МБ · 8,5 МБ/с · осталось 10 с', 24],
      // one second at twice the speed moves the average, not the whole figure
      [6000, 59.5, 'Загружаю обновление… 59 из 120 МБ · 10,6 МБ/с · осталось 6 с', 34],
      // a stall: the seconds without bytes bring the speed down while no event comes
      [7000, null, 'Загружаю обновление… 59 из 120 МБ · 8,5 МБ/с · осталось 8 с', 34],
      [8000, null, 'Загружаю обновление… 59 из 120 МБ · 6,4 МБ/с · осталось 10 с', 34],
      [11000, null, 'Загружаю обновление… 59 из 120 МБ · 0,0 МБ/с', 34],
    ];
    let at = 0;
    for (const [ms, mib, text, figure] of steps) {
      await page.clock.runFor(ms - at);
      at = ms;
      if (mib !== null) await progress(mib * MIB);
      await expectStatus(page, fetching(text, figure));
      if (ms === 5000) await page.screenshot({ path: shot('update-fetching') });
    }
    // Half a megabyte short of the whole is not the whole.
    await progress(120 * MIB - MIB / 2);
    await expectStatus(page, fetching('Загружаю обновление… 119 из 120 МБ · 15,0 МБ/с · осталось 1 с', 69));
    await progress(120 * MIB, 'finishing');
    await expectStatus(page, fetching('Завершаю обновление…', 70));

    await bridge.emit('play_stage', { stage: 'install' });
    await expectStatus(page, INSTALLING);
    await bridge.emit('progress', { bytesDone: 60 * MIB, bytesTotal: 120 * MIB, filesDone: 5, filesTotal: 10, stage: 'copying' });
    await expectStatus(page, { ...INSTALLING, text: 'Устанавливаю клиент… 60 из 120 МБ', figure: '84%', bar: 0.84 });
    // The fetch's clock is gone with it: the seconds that pass change nothing now.
    await page.clock.runFor(3000);
    await expectStatus(page, { ...INSTALLING, text: 'Устанавливаю клиент… 60 из 120 МБ', figure: '84%', bar: 0.84 });
    await bridge.settle('deploy_and_launch', value(null));
    await expectStatus(page, { ...READY, text: 'Запуск игры…', play: 'disabled' });
  });

  for (const [left, shown] of [
    [59, 'осталось 59 с'],
    [60, 'осталось 1 мин'],
    [61, 'осталось 2 мин'],
    [1199, 'осталось 20 мин'],
  ]) {
    test(`${left} s left at the speed reads "${shown}"`, async () => {
      const total = (1 + left) * MIB;
      const { page, bridge } = await openReady({ deploy_and_launch: deferred }, { clock: true });
      await page.clock.pauseAt(60_000);
      await bridge.emit('update', { state: 'available', bytes: total, files: 1, version: 2 });
      await page.click('#play');
      await page.clock.runFor(1000);
      await bridge.emit('progress', { bytesDone: MIB, bytesTotal: total, filesDone: 0, filesTotal: 1, stage: 'copying' });
      const text = (await pollPage(page, () => document.getElementById('txt').textContent, undefined,
        (t) => t.includes('1,0 МБ/с'))).split(' · ');
      assert.deepEqual(text, [`Загружаю обновление… 1 из ${1 + left} МБ`, '1,0 МБ/с', shown]);
    });
  }

  test('a failed fetch says why with play enabled, and the next play goes on to the install', async () => {
    const { page, bridge } = await openReady({ deploy_and_launch: deferred });
    await bridge.emit('update', { state: 'available', bytes: 120 * MIB, files: 10, version: 7 });
    await page.click('#play');
    await bridge.emit('play_stage', { stage: 'fetch', bytes: 120 * MIB });
    await bridge.emit('progress', { bytesDone: 30 * MIB, bytesTotal: 120 * MIB, filesDone: 2, filesTotal: 10, stage: 'copying' });
    await expectStatus(page, fetching('Загружаю обновление… 30 из 120 МБ', 17));
    await bridge.settle('deploy_and_launch', error(FETCH_FAILED));
    // Why, in red, and beside the figure that the client there is plays: all of it in view.
    const why = FETCH_FAILED.slice(0, FETCH_FAILED.indexOf(' Можно'));
    await expectStatus(page, { figure: '17%', text: why, cls: 'txt err', colour: RED, bar: 0.17, play: 'enabled' });
    assert.equal((await quietNote(page)).text, 'Можно играть с текущим клиентом.');
    assert.equal(await page.$eval('#txt', (txt) => txt.scrollHeight <= txt.clientHeight), true);
    await page.screenshot({ path: shot('update-failed') });

    await page.click('#play');
    await expectStatus(page, INSTALLING);
    assert.equal((await quietNote(page)).text, '');
    assert.deepEqual((await calls(bridge)).filter((c) => c === 'deploy_and_launch').length, 2);
  });

  test('a fetch stopped by anything else shows its message whole', async () => {
    const { page, bridge } = await openReady({ deploy_and_launch: deferred });
    await bridge.emit('update', { state: 'available', bytes: 120 * MIB, files: 10, version: 7 });
    await page.click('#play');
    await bridge.settle('deploy_and_launch', error('Остановлено: лаунчер закрывается'));
    await expectStatus(page, {
      figure: '0%', text: 'Остановлено: лаунчер закрывается', cls: 'txt err', colour: RED, bar: 0, play: 'enabled',
    });
    assert.equal((await quietNote(page)).text, '');
  });

  for (const [what, pending, events, shown] of [
    ['the check before the play finds the update gone', true,
      [['update', { state: 'current' }], ['play_stage', { stage: 'install' }]], INSTALLING],
    ['the check before the play fails', true,
      [['update', { state: 'unchecked', message: 'Нет связи.' }], ['play_stage', { stage: 'install' }]], INSTALLING],
    ['the check before the play finds an update the page did not know of', false,
      [['update', { state: 'available', bytes: 50 * MIB, files: 3, version: 8 }], ['play_stage', { stage: 'fetch', bytes: 50 * MIB }]],
      fetching('Загружаю обновление… 0 из 50 МБ', 0)],
    // the start's check answers late, during the play: its news change nothing of the play
    ['a late answer of the start\'s check comes in the install', false,
      [['play_stage', { stage: 'install' }], ['update', { state: 'available', bytes: 50 * MIB, files: 3, version: 8 }]],
      INSTALLING],
    ['a late answer of the start\'s check comes in the fetch', true,
      [['play_stage', { stage: 'fetch', bytes: 120 * MIB }], ['update', { state: 'unchecked', message: 'Нет связи.' }]],
      fetching('Загружаю обновление… 0 из 120 МБ', 0)],
  ]) {
    test(`the play follows the launcher when ${what}`, async () => {
      const { page, bridge } = await openReady({ deploy_and_launch: deferred });
      if (pending) await bridge.emit('update', { state: 'available', bytes: 120 * MIB, files: 10, version: 7 });
      await page.click('#play');
      for (const [name, payload] of events) await bridge.emit(name, payload);
      await expectStatus(page, shown);
    });
  }
});

describe('the news', () => {
  test('the update\'s cards replace the profile\'s, as text, with links where the launcher has them', async () => {
    const { page, bridge } = await openReady();
    assert.deepEqual((await cards(page)).map((c) => c.title), ['CEF-клиент в пути', 'Своя карта · районы']);
    await bridge.emit('news', [
      { tag: 'Обновление', title: 'Новые машины в автосалоне', link: true },
      { tag: MARKUP, title: MARKUP, link: false },
      { tag: 'Карта', title: 'Районы открыты', link: true },
    ]);
    assert.deepEqual(await cards(page), [
      { element: 'button', entry: 'news1', tag: 'Обновление', title: 'Новые машины в автосалоне', children: 0 },
      { element: 'div', entry: 'news2', tag: MARKUP, title: MARKUP, children: 0 },
      { element: 'button', entry: 'news3', tag: 'Карта', title: 'Районы открыты', children: 0 },
    ]);
    assert.equal(await page.evaluate(() => window.__hacked), undefined);
  });
});

describe('layout with the longest texts', () => {
  test('the longest fetch line stays in the status block, and a long note stays beside the figure', async () => {
    const LONG_NOTE = 'Не удалось проверить обновления: сервер обновлений не ответил за 5 секунд (Connection timed out after 5001 milliseconds).';
    const { page, bridge } = await openReady({ deploy_and_launch: deferred }, { clock: true });
    await page.clock.pauseAt(60_000);
    const total = 99999 * MIB;
    await bridge.emit('update', { state: 'available', bytes: total, files: 1531, version: 120 });
    await page.click('#play');
    await page.clock.runFor(1000);
    await bridge.emit('progress', { bytesDone: Math.round(9.9 * MIB), bytesTotal: total, filesDone: 1, filesTotal: 1531, stage: 'copying' });
    // the start's check fails late: its note shows, and the fetch goes on
    await bridge.emit('update', { state: 'unchecked', message: LONG_NOTE });
    await expectStatus(page, fetching('Загружаю обновление… 9 из 99999 МБ · 9,9 МБ/с · осталось 169 мин', 0));
    assert.equal((await quietNote(page)).text, LONG_NOTE);
    const geometry = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      const txt = document.getElementById('txt');
      const note = document.getElementById('updnote');
      return {
        status: box('txt').right <= document.querySelector('.status').getBoundingClientRect().right,
        textFits: txt.scrollHeight <= txt.clientHeight,
        noteRight: box('updnote').right,
        noteHeight: box('updnote').height,
        noteClipped: note.scrollHeight > note.clientHeight,
        figureTop: box('pct').top,
        playTop: box('play').top,
        statusRight: document.querySelector('.status').getBoundingClientRect().right,
      };
    });
    assert.equal(geometry.status, true);
    assert.equal(geometry.textFits, true, 'the fetch line needs more than the two lines of the status text');
    assert.ok(geometry.noteRight <= geometry.statusRight, `the note ends at ${geometry.noteRight}`);
    assert.ok(geometry.noteHeight <= 26, `the note is ${geometry.noteHeight}px high`);
    assert.equal(geometry.noteClipped, true);
    // The bottom bar keeps its place: the figure row is as high as before, the button where it was.
    assert.equal(geometry.playTop, 530);
    await page.screenshot({ path: shot('update-longest-texts') });
  });

  test('screenshot: an update waiting, with the update\'s news', async () => {
    const { page, bridge } = await openReady();
    await bridge.emit('news', [
      { tag: 'Обновление', title: 'Новые машины в автосалоне', link: true },
      { tag: 'Карта', title: 'Районы у порта открыты', link: false },
    ]);
    await bridge.emit('update', { state: 'available', bytes: 120 * MIB, files: 10, version: 7 });
    await expectStatus(page, AVAILABLE);
    await page.mouse.move(520, 300);
    await page.screenshot({ path: shot('update-available') });
  });
});
