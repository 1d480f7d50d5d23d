// The page over the Windows host's real bridge script (the shared script with its WebView2
// transport) and a stand-in of WebView2's chrome.webview channel: calls leave as {id, message},
// answers come back as {id, reply}. The host's side of the channel is tested under Wine
// (tests/win/web_view_test.cpp); this is the page's side.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startHarness, pollPage } from './harness.mjs';
import { FACTS } from './fake-bridge.mjs';

const SRC = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../src/host');
const SHARED = readFileSync(path.join(SRC, 'core/bridge.js'), 'utf8');
const TRANSPORT = readFileSync(path.join(SRC, 'win32/bridge_transport.js'), 'utf8');
const FOLDER = 'C:\\Games\\GTA San Andreas';

// What the Windows host makes of the two files, with the start-up data of the Windows shell,
// which offers every capability.
const STARTUP = { capabilities: { elevatedRetry: true, startFailureBox: true, workProgress: true }, facts: FACTS };
const bridgeScript = (origin, engineDrags) =>
  SHARED.replace('    // @transport@\n', TRANSPORT)
    .replaceAll('%APP_ORIGIN%', origin)
    .replaceAll('%HOST_DRAGS%', String(!engineDrags))
    .replaceAll('%STARTUP%', JSON.stringify(STARTUP));

// chrome.webview as the engine gives it to every document. The stand-in host answers the
// commands in `answers` at once (unless `held`), each with the page token of its call as the
// real host does, and records every posted message.
const engineChannel = (answers, held = false) => `(() => {
  const listeners = [];
  const host = { posted: [], answers: ${JSON.stringify(answers)}, held: ${held} };
  host.send = (data) => setTimeout(() => listeners.forEach((listener) => listener({ data })), 0);
  host.reply = (id, reply, page = host.page) => host.send({ id, reply: { page, ...reply } });
  window.__engine = host;
  window.chrome = { webview: {
    postMessage(data) {
      host.posted.push(data);
      const call = JSON.parse(data.message);
      host.page = call.page;
      const answer = host.answers[call.cmd];
      if (answer && !host.held) host.reply(data.id, answer);
    },
    addEventListener(type, listener) { if (type === 'message') listeners.push(listener); },
  } };
})();`;

const postedCommands = (page) =>
  page.evaluate(() => window.__engine.posted.map((posted) => JSON.parse(posted.message).cmd));

let harness;
before(async () => { harness = await startHarness(); });
afterEach(async () => { await harness.closePages(); });
after(async () => { await harness.close(); });

describe('the page over the WebView2 bridge', () => {
  test('says the shell offers the retry, so a folder without rights offers it', async () => {
    const page = await harness.openWith([
      engineChannel({
        find_game: { ok: FOLDER },
        deploy_and_launch: { err: 'копирование "samp.dll": Отказано в доступе. (os error 5) Нет прав на запись в папку игры.' },
        deploy_and_launch_elevated: { ok: null },
      }),
      bridgeScript(harness.server.origin, true),
    ]);
    assert.deepEqual(await page.evaluate(() => window.__VALDORO__.startup), STARTUP);
    assert.equal(await page.evaluate(() => Object.isFrozen(window.__VALDORO__.startup.capabilities)), true);
    await pollPage(page, () => document.querySelector('#path').textContent, null, (text) => text === FOLDER);
    await page.click('#play');
    await page.click('#elevate');
    const posted = await pollPage(page, () => window.__engine.posted.map((p) => JSON.parse(p.message)), null,
      (all) => all.length === 3);
    const call = posted.at(-1);
    assert.deepEqual(call, { cmd: 'deploy_and_launch_elevated', args: { gameDir: FOLDER }, page: call.page });
  });

  test('runs: find_game travels as {id, message} and its answer reaches the page', async () => {
    const page = await harness.openWith([
      engineChannel({ find_game: { ok: FOLDER } }),
      bridgeScript(harness.server.origin, true),
    ]);
    const shown = await pollPage(page, () => document.querySelector('#path').textContent, null,
      (text) => text === FOLDER);
    assert.equal(shown, FOLDER);
    const [posted] = await page.evaluate(() => window.__engine.posted);
    assert.equal(typeof posted.id, 'number');
    const call = JSON.parse(posted.message);
    assert.match(call.page, /^[0-9a-f]{32}$/);
    assert.deepEqual(call, { cmd: 'find_game', args: {}, page: call.page });
  });

  test('each answer settles the call with its id, in any order; other messages are ignored', async () => {
    const page = await harness.openWith([engineChannel({}, true), bridgeScript(harness.server.origin, true)]);
    const outcomes = await page.evaluate(async () => {
      const engine = window.__engine;
      const first = window.__VALDORO__.invoke('first');
      const second = window.__VALDORO__.invoke('second', { gameDir: 'x' });
      const ids = Object.fromEntries(engine.posted.map((p) => [JSON.parse(p.message).cmd, p.id]));
      for (const stray of [null, 'text', { id: 9999, reply: { ok: 'stray' } }, { reply: { ok: 1 } }])
        engine.send(stray);
      engine.reply(ids.second, { err: 'второй отказ' });
      engine.reply(ids.first, { ok: 'первый' });
      engine.reply(ids.first, { ok: 'снова' }); // a second answer finds nobody waiting
      return Promise.allSettled([first, second]);
    });
    assert.deepEqual(outcomes, [
      { status: 'fulfilled', value: 'первый' },
      { status: 'rejected', reason: 'второй отказ' },
    ]);
  });

  test('an answer meant for another page (ids start at 1 on every page) settles nothing', async () => {
    const open = () => harness.openWith([engineChannel({}, true), bridgeScript(harness.server.origin, true)]);
    const page = await open();
    const { outcome, pages } = await page.evaluate(async () => {
      const engine = window.__engine;
      // The page's own calls went before.
      const ours = engine.posted.length;
      const call = window.__VALDORO__.invoke('find_game');
      window.__VALDORO__.invoke('window.title');
      const { id } = engine.posted[ours];
      engine.reply(id, { ok: 'for the page before' }, 'a page before this one');
      engine.reply(id, { ok: 'without a page' }, null);
      engine.reply(id, { ok: 'for this page' });
      const pages = engine.posted.map((posted) => JSON.parse(posted.message).page);
      return { outcome: await call, pages };
    });
    assert.equal(outcome, 'for this page');
    // Every call of a page names that page; another page has another name.
    assert.equal(new Set(pages).size, 1);
    const other = await open();
    const otherPage = await other.evaluate(() => {
      window.__VALDORO__.invoke('find_game');
      return JSON.parse(window.__engine.posted[0].message).page;
    });
    assert.notEqual(otherPage, pages[0]);
  });

  test('events reach the page\'s listeners; one that throws harms no other', async () => {
    const page = await harness.openWith([engineChannel({}, true), bridgeScript(harness.server.origin, true)]);
    const heard = await page.evaluate(async () => {
      const heard = [];
      window.__VALDORO__.listen('progress', () => { throw new Error('broken listener'); });
      const stop = window.__VALDORO__.listen('progress', (payload) => heard.push(payload.bytesDone));
      window.__VALDORO__.listen('other', () => heard.push('other'));
      const event = (bytesDone) => ({ event: { name: 'progress', payload: { bytesDone } } });
      window.__engine.send(event(1));
      window.__engine.send(event(2));
      await new Promise((resolve) => setTimeout(resolve, 50));
      stop();
      window.__engine.send(event(3));
      await new Promise((resolve) => setTimeout(resolve, 50));
      return heard;
    });
    assert.deepEqual(heard, [1, 2]);
  });

  test('only the app origin\'s top-level page gets the bridge', async () => {
    const elsewhere = await harness.openWith([engineChannel({}), bridgeScript('valdoro://app', true)]);
    assert.equal(await elsewhere.evaluate(() => typeof window.__VALDORO__), 'undefined');

    const page = await harness.openWith([engineChannel({}), bridgeScript(harness.server.origin, true)]);
    const inFrame = await page.evaluate(() => new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.srcdoc = '<p>frame</p>';
      frame.onload = () => resolve(typeof frame.contentWindow.__VALDORO__);
      document.body.append(frame);
    }));
    assert.equal(await page.evaluate(() => typeof window.__VALDORO__), 'object');
    assert.equal(inFrame, 'undefined');
  });

  for (const { engineDrags, asked } of [{ engineDrags: true, asked: false }, { engineDrags: false, asked: true }]) {
    test(`a press on the title bar ${asked ? 'asks the host to drag' : 'is left to the engine'} when the engine ${engineDrags ? 'drags' : 'does not drag'} by regions`, async () => {
      const page = await harness.openWith([engineChannel({}), bridgeScript(harness.server.origin, engineDrags)]);
      await page.mouse.move(300, 20);
      await page.mouse.down();
      await page.mouse.up();
      // The bridge posts from the press's own handler, so the message is there once it is done.
      const commands = await postedCommands(page);
      assert.equal(commands.includes('window.start_dragging'), asked, commands.join(', '));
    });
  }
});
