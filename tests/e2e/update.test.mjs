// Client updates in the real window: a server team signs and publishes a package, nginx on
// loopback serves the store, and the launcher built with a profile that names that server and the
// team's key tells of the update, fetches it when ИГРАТЬ is pressed and starts the game with it.
// Also a close in the middle of the fetch and the resume after it, a fetch that fails, a server
// that is gone, and a profile without an update source.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { GREEN, READY, RED } from './launcher.mjs';
import { pollUntil } from './poll.mjs';
import { inWorld } from './scenario.mjs';
import { PACKAGE_FILES, runnerCall } from './world.mjs';
import { WebServer } from '../support/web_server.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPOSITORY = path.resolve(HERE, '../..');
// The build folder whose tests/e2e/ holds the test-profile launcher.
const PROFILE_LAUNCHER = process.env.VALDORO_E2E_PROFILE_LAUNCHER;
const BUILD = path.resolve(path.dirname(PROFILE_LAUNCHER), '../..');
const WORK = fs.mkdtempSync(path.join(process.env.VALDORO_E2E_WORK, 'update-'));
const MIB = 1048576;
// What every mirror request goes through: at this rate a big file takes seconds to come, long
// enough to watch its progress and to close the window in the middle.
const RATE = '4m';

const LAUNCHING = { figure: '100%', text: 'Запуск игры…', colour: GREEN, play: 'disabled' };
// The status block with an update waiting: ready to play, in the page's soft gold.
const WAITING = { ...READY, colour: 'rgb(231, 201, 136)' };
const AVAILABLE = /^Доступно обновление клиента: (\d+) МБ$/;
const FETCHING = /^Загружаю обновление… (\d+) из (\d+) МБ(?: · (\d+,\d) МБ\/с(?: · осталось \d+ (?:с|мин))?)?$/;

const run = (program, args, options = {}) =>
  execFileSync(program, args, { encoding: 'utf8', timeout: 300_000, stdio: ['ignore', 'pipe', 'pipe'], ...options });

function writeFiles(folder, files) {
  fs.rmSync(folder, { recursive: true, force: true });
  for (const [name, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), content);
  }
}

// The server team: its key pair, made here without a password, and its store, which nginx serves.
const team = {
  secretKey: path.join(WORK, 'team.key'),
  publicKey: path.join(WORK, 'team.pub'),
  store: path.join(WORK, 'store'),
  // Publishes FILES as the next version of the store.
  publish(files) {
    const folder = path.join(WORK, 'package');
    writeFiles(folder, files);
    // What ./run publish runs, from the build under test.
    run(path.join(BUILD, 'src/publish/valdoro_publish'), [folder, this.store],
      { env: { ...process.env, VALDORO_SIGNING_KEY: this.secretKey } });
    return JSON.parse(fs.readFileSync(path.join(this.store, 'manifest.json'), 'utf8'));
  },
  objectOf(manifest, name) {
    const { sha256 } = manifest.files.find((file) => file.path === name);
    return path.join(this.store, 'objects', sha256.slice(0, 2), sha256);
  },
};

// nginx on loopback (the suites' shared web server), serving the store; gone for the last test.
let server;
let served = [];
// The requests served so far; those of a stopped server are kept.
const requests = async () => (server ? [...served, ...await server.requests()] : served);
async function stopServer() {
  if (!server) return;
  served = await requests();
  await server.stop();
  server = null;
}

let updateLauncher;
before(async () => {
  run('minisign', ['-G', '-W', '-p', team.publicKey, '-s', team.secretKey]);
  fs.mkdirSync(team.store);
  server = await WebServer.start({ root: team.store });
  // The profile names this run's server and key, so the launcher is built for it now.
  const key = fs.readFileSync(team.publicKey, 'utf8').split('\n')[1].trim();
  fs.writeFileSync(path.join(BUILD, 'tests/e2e/update-profile.json'), JSON.stringify({
    name: 'Valdoro Update Test',
    address: '203.0.113.7:7010',
    status: false,
    // Other cards than the ones the store's manifests bring (the build's profile's).
    news: [{ tag: 'Профиль', title: 'Новости из профиля', link: 'https://valdoro.example/profile-news' }],
    update: { urls: [server.url('', `slow/${RATE}`)], publicKey: key },
  }, null, 2));
  run('cmake', ['--build', BUILD, '--target', 'valdoro-update-profile']);
  updateLauncher = path.join(BUILD, 'tests/e2e/valdoro-update-profile');
});
after(async () => {
  await stopServer();
  fs.rmSync(WORK, { recursive: true, force: true });
});

// Versions of the package; the first is the one shipped beside the launcher (the world's).
const SHIPPED = PACKAGE_FILES;
const SECOND = {
  'samp.exe': PACKAGE_FILES['samp.exe'],
  'samp.dll': 'samp.dll of the second version\n',
  'models/cars/new.dff': 'a new car\n',
};
const BIG = 'models/big.img';
const THIRD = { ...SECOND, [BIG]: Buffer.alloc(48 * MIB, 'third version ') };
const FOURTH = { ...THIRD, 'samp.dll': 'samp.dll of the fourth version\n' };

const cardTitles = (launcher) => launcher.run(() =>
  [...document.querySelectorAll('#cards .card .t')].map((title) => title.textContent));
const objectRequests = async () => (await requests()).filter(({ line }) => line.includes('/objects/'));
const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
// The folder holds each of FILES byte for byte.
const sameFiles = (folder, files) => {
  for (const [name, content] of Object.entries(files))
    assert.equal(digest(fs.readFileSync(path.join(folder, name))), digest(content), name);
};

test('a published update: told at start, fetched on play (what changed only), the game started with it',
  { timeout: 120_000 }, (t) => inWorld(t, { binary: updateLauncher }, async ({ world, open }) => {
    const manifest = team.publish(SECOND);
    const before = (await requests()).length;
    const objectsBefore = (await objectRequests()).length;
    const launcher = await open();
    const shown = await launcher.expectPage({ ...WAITING, text: AVAILABLE }, 15_000);
    assert.equal(shown.text, 'Доступно обновление клиента: 1 МБ');
    // The cards are the signed manifest's now, not the profile's.
    const cards = await pollUntil('the manifest\'s news', () => cardTitles(launcher),
      (titles) => titles[0] !== 'Новости из профиля');
    assert.deepEqual(cards, manifest.news.map((card) => card.title));
    await launcher.screenshot('update-available');

    await launcher.click('play');
    await launcher.expectPage(LAUNCHING, 30_000);
    assert.equal((await launcher.waitForExit(10_000)).status, 0);
    sameFiles(world.game, SECOND);
    assert.equal(runnerCall(world).cwd, world.game, 'the stand-in game was started in the game folder');
    // Only the objects of the files that changed, each once.
    const fetched = (await objectRequests()).slice(objectsBefore).map(({ line }) => line.split(' ')[1].split('/').at(-1)).sort();
    const changed = ['samp.dll', 'models/cars/new.dff'].map((name) => path.basename(team.objectOf(manifest, name))).sort();
    assert.deepEqual(fetched, changed);
    t.diagnostic(`requests: ${(await requests()).slice(before).map(({ line, status }) => `${line} ${status}`).join(', ')}`);
  }));

test('a close in the middle of the fetch stops it; the next start resumes it; a fetch that fails lets the play go on',
  { timeout: 180_000 }, (t) => inWorld(t, { binary: updateLauncher }, async ({ world, open }) => {
    const third = team.publish(THIRD);
    const first = await open();
    await first.expectPage({ ...WAITING, text: 'Доступно обновление клиента: 48 МБ' }, 15_000);
    await first.click('play');
    const fetching = await pollUntil('the fetch to show its speed', () => first.page(),
      (p) => FETCHING.exec(p.text)?.[3] !== undefined && Number(FETCHING.exec(p.text)[1]) >= 8, { timeoutMs: 30_000, everyMs: 20 });
    t.diagnostic(`fetching: "${fetching.text}" at ${fetching.figure}`);
    assert.equal(fetching.play, 'disabled');
    const [, done, total, speed] = FETCHING.exec(fetching.text);
    assert.equal(total, '48');
    assert.ok(Number(done) < 48);
    // nginx sends at 4 MiB/s.
    const rate = Number(speed.replace(',', '.'));
    assert.ok(rate > 2 && rate < 6, `${speed} МБ/с`);
    await first.screenshot('update-fetching');
    const closedAt = Date.now();
    await first.clickClosing('close');
    const exit = await first.waitForExit(10_000);
    t.diagnostic(`the launcher ended ${exit.at - closedAt} ms after the close`);
    assert.equal(exit.status, 0);
    assert.equal(runnerCall(world), null, 'no game started');
    assert.equal(fs.existsSync(path.join(world.game, BIG)), false, 'nothing of the update reached the game folder');

    // The next start finds less to fetch and asks only for the rest.
    const second = await open();
    const left = await second.expectPage({ ...WAITING, text: AVAILABLE }, 15_000);
    assert.ok(Number(AVAILABLE.exec(left.text)[1]) < 48, left.text);
    await second.click('play');
    await second.expectPage(LAUNCHING, 60_000);
    assert.equal((await second.waitForExit(10_000)).status, 0);
    sameFiles(world.game, THIRD);
    const big = path.basename(team.objectOf(third, BIG));
    const bigRequests = (await objectRequests()).filter(({ line }) => line.includes(big));
    t.diagnostic(`requests of the big object: ${bigRequests.map((r) => `${r.range || 'whole'} ${r.status} ${r.bodyBytes}`).join(' | ')}`);
    assert.ok(bigRequests.some(({ range, status }) => /^bytes=[1-9]\d*-$/.test(range) && status === 206),
      'the rest asked for by Range');
    // The bytes sent for it come to little more than the object: the resume fetched no part twice.
    const sent = bigRequests.reduce((sum, { bodyBytes }) => sum + bodyBytes, 0);
    assert.ok(sent <= 48 * MIB + MIB, `${sent} bytes sent for a 48 MiB object`);
    fs.rmSync(path.join(world.root, 'runner-call'));

    // An update whose object the server does not have: the play says why and stays possible.
    const fourth = team.publish(FOURTH);
    fs.rmSync(team.objectOf(fourth, 'samp.dll'));
    const retry = await open();
    await retry.expectPage({ ...WAITING, text: 'Доступно обновление клиента: 1 МБ' }, 15_000);
    await retry.click('play');
    const failed = await retry.expectPage({ text: /^Не удалось обновить клиент: .*404.*\.$/, colour: RED, play: 'enabled' }, 30_000);
    t.diagnostic(`the failed fetch: "${failed.text}"`);
    assert.equal(await retry.run(() => document.getElementById('updnote').textContent), 'Можно играть с текущим клиентом.');
    await retry.screenshot('update-fetch-failed');
    assert.equal(runnerCall(world), null);
    await retry.click('play');
    await retry.expectPage(LAUNCHING, 30_000);
    assert.equal((await retry.waitForExit(10_000)).status, 0);
    sameFiles(world.game, THIRD);
    assert.equal(runnerCall(world).cwd, world.game);
  }));

test('a profile without an update source asks no server', { timeout: 60_000 }, (t) =>
  inWorld(t, { binary: PROFILE_LAUNCHER }, async ({ world, open }) => {
    const before = (await requests()).length;
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });
    assert.equal(await launcher.run(() => document.getElementById('updnote').textContent), '');
    await launcher.click('play');
    await launcher.expectPage(LAUNCHING, 15_000);
    assert.equal((await launcher.waitForExit(10_000)).status, 0);
    assert.deepEqual((await requests()).slice(before), []);
  }));

test('a server that is gone: a quiet note, the news it gave last, and the play goes on with the shipped client',
  { timeout: 90_000 }, (t) => inWorld(t, { binary: updateLauncher }, async ({ world, open }) => {
    const online = await open();
    await online.expectPage({ ...WAITING, text: AVAILABLE }, 15_000);
    const news = JSON.parse(fs.readFileSync(path.join(team.store, 'manifest.json'), 'utf8')).news.map((card) => card.title);
    await pollUntil('the manifest\'s news', () => cardTitles(online), (titles) => titles.join() === news.join());
    await online.clickClosing('close');
    assert.equal((await online.waitForExit(10_000)).status, 0);

    await stopServer();
    const launcher = await open();
    // From the first moment: the news the last check verified, kept on the disk.
    assert.deepEqual(await cardTitles(launcher), news);
    await launcher.expectPage(READY);
    const note = await pollUntil('the quiet note', () => launcher.run(() => {
      const element = document.getElementById('updnote');
      return { text: element.textContent, colour: getComputedStyle(element).color };
    }), (n) => n.text !== '', { timeoutMs: 15_000 });
    t.diagnostic(`the note: "${note.text}"`);
    assert.equal(note.colour, 'rgb(111, 117, 125)');
    await launcher.expectPage(READY);
    await launcher.screenshot('update-offline');
    await launcher.click('play');
    await launcher.expectPage(LAUNCHING, 15_000);
    assert.equal((await launcher.waitForExit(10_000)).status, 0);
    sameFiles(world.game, SHIPPED);
  }));
