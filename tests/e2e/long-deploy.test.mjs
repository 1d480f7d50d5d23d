// A deploy long enough to watch: the window lives on while files are copied (scripts answer, its
// title bar's calls are served), the progress moves and tells the truth about the disk (the whole
// is shown only once the files are placed; while the last writes reach the disk the text says so),
// and closing the window in the middle stops the copy at once with nothing half-written, so that
// the next play completes the game folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { GREEN, READY } from './launcher.mjs';
import { pollUntil } from './poll.mjs';
import { inWorld } from './scenario.mjs';
import { closeDuringWork, hash, temporaries } from './stopped-work.mjs';
import { readText, runnerCall } from './world.mjs';

const MIB = 1048576;
const PROGRESS = /^Устанавливаю клиент… (\d+) из (\d+) МБ(, запись на диск)?$/;
const FINISHING = 'Завершаю установку…';

// Big files of distinct bytes; a Buffer each, so that nothing large is built as text.
const bigFiles = (count, mebibytes) => Object.fromEntries(Array.from({ length: count }, (_, i) =>
  [`models/big${i}.img`, Buffer.alloc(mebibytes * MIB, `${i} valdoro `)]));

// What the page shows while the deploy runs, until `done` says it is over; each new state with
// whether, just after it was read, every file of `files` stood whole in `game` with no temporary
// beside it.
async function watchDeploy(launcher, done, game, files) {
  const seen = [];
  const placed = () => temporaries(game).length === 0 && Object.entries(files).every(([name, bytes]) =>
    fs.statSync(path.join(game, name), { throwIfNoEntry: false })?.size === bytes.length);
  await pollUntil('the deploy to end', async () => {
    const page = await launcher.page();
    if (seen.at(-1)?.text !== page.text || seen.at(-1)?.figure !== page.figure) {
      seen.push({ ...page, placed: placed() });
    }
    return done(page);
  }, Boolean, { timeoutMs: 60_000, everyMs: 20 });
  return seen;
}

const big = bigFiles(12, 64);
test('a long deploy: the window lives on and the progress moves to 100%', { timeout: 180_000 }, (t) =>
  inWorld(t, { packageExtras: big }, async ({ world, open }) => {
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });

    await launcher.click('play');
    await pollUntil('the first progress', () => launcher.page(), (p) => PROGRESS.test(p.text),
      { everyMs: 10 });

    // The page's title bar is served beside the copy: its minimise call is answered at once.
    const minimised = await launcher.windowCall('minimize');
    assert.deepEqual(minimised, { resolved: null });
    assert.match((await launcher.page()).text, PROGRESS, 'minimised during the deploy');

    // The controls that would start more work take no click, and a folder pick that comes
    // anyway is answered at once instead of waiting to be replayed after the copy.
    assert.deepEqual(await launcher.run(() => ['play', 'change', 'verify'].map((id) => document.getElementById(id).disabled)),
      [true, true, true]);
    const asked = Date.now();
    assert.deepEqual(await launcher.invoke('pick_game'), { rejected: 'Дождитесь окончания установки.' });
    assert.ok(Date.now() - asked < 1000, 'answered while the copy goes on');

    // The page's scripts run: round trips through WebDriver while files are copied.
    const trips = [];
    for (let i = 0; i < 5; ++i) {
      const start = Date.now();
      await launcher.run(() => document.getElementById('txt').textContent);
      trips.push(Date.now() - start);
    }
    trips.sort((a, b) => a - b);
    t.diagnostic(`script round trips during the deploy: ${trips.join(', ')} ms`);
    assert.ok(trips[2] < 100, `the page answered in ${trips[2]} ms (median)`);

    const seen = await watchDeploy(launcher, (p) => p.text === 'Запуск игры…', world.game, big);
    const progress = seen.filter((p) => PROGRESS.test(p.text));
    t.diagnostic(`progress seen: ${progress.map((p) => `${p.figure} ${p.text.match(PROGRESS)[1]}`).join(', ')}`);
    assert.ok(progress.length >= 2, 'the progress is shown while the copy runs');
    const figures = progress.map((p) => parseInt(p.figure, 10));
    const megabytes = progress.map((p) => Number(p.text.match(PROGRESS)[1]));
    for (let i = 1; i < progress.length; ++i) {
      assert.ok(figures[i] >= figures[i - 1] && megabytes[i] >= megabytes[i - 1], 'never back');
    }
    assert.ok(figures.every((f) => f >= 70 && f <= 99), figures.join());
    assert.equal(Number(progress[0].text.match(PROGRESS)[2]), 768, 'the whole package, in MiB');
    // The whole only once the files are placed: after the last writes have reached the disk. The
    // last writes may be over between two looks at the page, so the disk says it, not the order.
    t.diagnostic(`"${FINISHING}" seen: ${seen.some((p) => p.text === FINISHING)}`);
    for (const p of seen) {
      const shown = p.text.match(PROGRESS);
      if (shown && shown[1] === shown[2]) assert.ok(p.placed, `"${p.text}" shown before the files were placed`);
    }
    assert.ok(seen.every((p) => PROGRESS.test(p.text) || [FINISHING, 'Устанавливаю клиент…', 'Запуск игры…'].includes(p.text)),
      seen.map((p) => p.text).join(' | '));
    await launcher.expectPage({ figure: '100%', text: 'Запуск игры…', colour: GREEN });
    assert.equal((await launcher.waitForExit(10_000)).status, 0);
    assert.equal(hash(path.join(world.game, 'models/big11.img')), hash(path.join(world.packageFolder, 'models/big11.img')));
  }));

test('closing the window during a deploy stops it at once; the next play completes it', { timeout: 180_000 }, (t) =>
  inWorld(t, { packageExtras: bigFiles(1, 640) }, async ({ world, open }) => {
    const big = 'models/big0.img';
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });
    await launcher.click('play');
    await closeDuringWork(t, launcher, PROGRESS);
    assert.deepEqual(temporaries(world.game), [], 'no temporary file is left');
    assert.notEqual(fs.statSync(path.join(world.game, big), { throwIfNoEntry: false })?.size, 640 * MIB,
      'the big file did not arrive whole, or not at all');
    assert.equal(readText(world.settings), null, 'nothing is saved');
    assert.equal(runnerCall(world), null, 'the game is not started');

    const again = await open();
    await again.expectPage({ ...READY, folder: world.game });
    await again.click('play');
    await again.expectPage({ figure: '100%', text: 'Запуск игры…', colour: GREEN }, 60_000);
    assert.equal((await again.waitForExit(10_000)).status, 0);
    assert.equal(hash(path.join(world.game, big)), hash(path.join(world.packageFolder, big)));
    assert.deepEqual(temporaries(world.game), []);
  }));
