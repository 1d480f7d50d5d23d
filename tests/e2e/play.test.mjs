// The play button from the player's side: the package lands in the game folder, the game starts
// with the server's address, the window goes away; or the error is shown and nothing is lost.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { GREEN, isRunning, READY, RED } from './launcher.mjs';
import { pollUntil } from './poll.mjs';
import { inWorld } from './scenario.mjs';
import { makeGameFolder, PACKAGE_FILES, readText, runnerCall, saveGamePath, snapshot, STOCK_DLL } from './world.mjs';

const INSTALLING = 'Устанавливаю клиент…';
// While the bytes move, while the disk writes, and while the last writes reach it.
const PROGRESS = /^(Устанавливаю клиент… \d+ из \d+ МБ(, запись на диск)?|Завершаю установку…)$/;
// The bar is still filling when the text changes; its end is the page tests' business.
const LAUNCHING = { figure: '100%', text: 'Запуск игры…', colour: GREEN, play: 'disabled' };
const CLOSE_DELAY_MS = 1600;

const launches = [
  { name: 'with the built-in server address', shot: 'play-launched', server: undefined, address: '127.0.0.1:7777' },
  // Blanks around it show that the value is passed on as it is, not trimmed or completed.
  { name: 'with VALDORO_SERVER', shot: 'play-launched-valdoro-server', server: ' 192.0.2.7:7010 ', address: ' 192.0.2.7:7010 ' },
];

for (const { name, shot, server, address } of launches) {
  test(`play from the built-in game copy ${name}`, { timeout: 90_000 }, (t) => inWorld(t, { server }, async ({ world, open }) => {
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });

    await launcher.click('play');
    await launcher.expectPage(LAUNCHING, CLOSE_DELAY_MS);
    const times = await launcher.statusTimes();
    // The window is due to close in a moment; on a slow machine it may win the race.
    await launcher.screenshot(shot).catch((error) => t.diagnostic(`no picture of the launch: ${error.message}`));

    const exit = await launcher.waitForExit(10_000);
    assert.equal(exit.status, 0, 'the launcher exits with status 0 after the launch');
    const texts = times.map(([text]) => text);
    const deploying = texts.slice(texts.indexOf(INSTALLING), -1);
    assert.equal(deploying[0], INSTALLING);
    for (const text of deploying.slice(1)) assert.match(text, PROGRESS);
    assert.equal(texts.at(-1), LAUNCHING.text);
    const launchedAt = times.at(-1)[1];
    const closedAfter = exit.at - launchedAt;
    t.diagnostic(`the launcher ended ${closedAfter} ms after showing "${LAUNCHING.text}"`);
    assert.ok(closedAfter >= CLOSE_DELAY_MS - 20 && closedAfter < CLOSE_DELAY_MS + 1500,
      `the launcher ended ${closedAfter} ms after showing "${LAUNCHING.text}", about ${CLOSE_DELAY_MS} ms expected`);

    for (const [file, content] of Object.entries(PACKAGE_FILES))
      assert.equal(readText(path.join(world.game, file)), content, `${file} deployed`);
    assert.equal(readText(path.join(world.game, 'samp.dll.valdoro-backup')), STOCK_DLL, 'the stock samp.dll is kept');
    assert.equal(readText(path.join(world.game, 'models', 'player.img')), 'player model\n', 'the game\'s own files stay');
    assert.deepEqual(JSON.parse(readText(world.settings)), { gamePath: world.game });

    // The game is not waited for, so its record may come a moment after the launcher has gone.
    const call = await pollUntil('the runner to be started', () => runnerCall(world));
    assert.deepEqual(call, { cwd: world.game, args: [path.join(world.game, 'samp.exe'), address, '-c'] });
  }));
}

const failures = [
  {
    name: 'no client package anywhere',
    shot: 'play-no-package',
    world: { pack: false, builtInGame: false },
    text: 'Ошибка: Не найден клиентский пакет clientupdate/game',
    gameUntouched: true,
  },
  {
    // A dangling link: the entry is listed but has nothing to copy from.
    name: 'a package entry that cannot be copied',
    shot: 'play-copy-failed',
    world: { packageExtras: { 'cleo.asi': { link: 'missing/cleo.asi' } }, builtInGame: false },
    text: /^Ошибка: копирование "cleo\.asi": \S.* \(os error 2\)$/,
    gameUntouched: false,
  },
];

for (const { name, shot, world: options, text, gameUntouched } of failures) {
  test(`play fails: ${name}`, { timeout: 60_000 }, (t) => inWorld(t, options, async ({ world, open }) => {
    const game = makeGameFolder(path.join(world.root, 'Games', 'GTA San Andreas'));
    saveGamePath(world, game);
    const gameBefore = snapshot(game);
    const settingsBefore = readText(world.settings);

    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: game });
    await launcher.click('play');
    // The bar stays where the progress left it: the files before the failing one count.
    const shown = await launcher.expectPage({ text, colour: RED, play: 'enabled' });
    assert.match(shown.figure, /^(7\d|8\d|9\d)%$/);
    const times = await launcher.statusTimes();
    assert.ok(times.at(-2)[0] === INSTALLING || PROGRESS.test(times.at(-2)[0]), times.at(-2)[0]);
    await launcher.screenshot(shot);

    if (gameUntouched) assert.deepEqual(snapshot(game), gameBefore, 'the game folder is untouched');
    assert.equal(readText(world.settings), settingsBefore, 'the settings file is not written');
    assert.equal(runnerCall(world), null, 'no game was started');
    assert.ok(isRunning(launcher.pid), 'the launcher stays open');
  }));
}
