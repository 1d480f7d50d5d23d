// The settings panel with its scrim, and the title bar's window buttons, which
// must keep working while the panel is open.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, pollPage, WINDOW } from './harness.mjs';
import { value } from './fake-bridge.mjs';
import { readStatus } from './status-block.mjs';

const FOLDER = 'C:\\Games\\GTA San Andreas';

function readPanel() {
  const panel = document.getElementById('panel');
  return {
    open: panel.classList.contains('open'),
    scrimShown: getComputedStyle(document.getElementById('scrim')).display !== 'none',
    left: Math.round(panel.getBoundingClientRect().left),
  };
}

// The panel slides, so wait for it to come to rest where it belongs.
async function expectPanel(page, open) {
  const expected = { open, scrimShown: open, left: open ? WINDOW.width - 340 : WINDOW.width };
  assert.deepEqual(await pollPage(page, readPanel, undefined, (p) => p.left === expected.left), expected);
}

let harness;
before(async () => { harness = await startHarness(); });
afterEach(() => harness.closePages());
after(() => harness.close());

describe('settings panel', () => {
  test('the gear opens and closes it together with the scrim, and nothing else changes', async () => {
    const { page } = await harness.open({ find_game: value(FOLDER) });
    await pollPage(page, () => document.getElementById('txt').textContent, undefined, (t) => t === 'Готов к запуску');
    const status = await readStatus(page);
    await expectPanel(page, false);

    await page.click('#gear');
    await expectPanel(page, true);
    await page.click('#gear');
    await expectPanel(page, false);
    assert.deepEqual(await readStatus(page), status);
  });

  for (const [where, click, closes] of [
    ['its close button', (page) => page.click('#panelClose'), true],
    ['the dimmed area beside it', (page) => page.mouse.click(300, 300), true],
    ['a place inside it', (page) => page.click('.ver'), false],
    ['the folder box inside it', (page) => page.click('#path'), false],
    ['the empty part of the title bar', (page) => page.mouse.click(600, 22), false],
    ['a tab', (page) => page.click('.tabs a:last-child'), false],
  ]) {
    test(`a click on ${where} ${closes ? 'closes' : 'leaves open'} the open panel`, async () => {
      const { page } = await harness.open({ find_game: value(FOLDER) });
      await page.click('#gear');
      await expectPanel(page, true);
      await click(page);
      await expectPanel(page, !closes);
    });
  }
});

describe('a closed panel is out of reach', () => {
  // The ids of the elements that Tab visits, once round the page.
  async function tabStops(page) {
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    const stops = [];
    for (let i = 0; i < 16; i++) {
      await page.keyboard.press('Tab');
      stops.push(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName));
    }
    return stops;
  }
  const hidden = () => getComputedStyle(document.getElementById('panel')).visibility === 'hidden';

  test('Tab, Enter and the accessibility tree reach its controls only while it is open', async () => {
    const { page, bridge } = await harness.open({ find_game: value(FOLDER), pick_game: value(null) });
    await pollPage(page, () => document.getElementById('txt').textContent, undefined, (t) => t === 'Готов к запуску');
    for (const [step, open] of [['at start', false], ['opened', true], ['closed again', false]]) {
      if (step === 'opened') await page.click('#gear');
      if (step === 'closed again') await page.click('#panelClose');
      await expectPanel(page, open);
      assert.equal(await pollPage(page, hidden, undefined, (h) => h === !open), !open, step);

      const stops = await tabStops(page);
      for (const id of ['panelClose', 'change'])
        assert.equal(stops.includes(id), open, `${step}: Tab ${open ? 'reaches' : 'skips'} #${id} (${stops})`);
      const tree = await page.locator('body').ariaSnapshot();
      assert.equal(/Изменить папку/.test(tree), open, `${step}: the accessibility tree`);
    }
    await page.evaluate(() => document.getElementById('change').focus());
    await page.keyboard.press('Enter');
    await page.keyboard.press('Space');
    assert.deepEqual((await bridge.calls()).map((c) => c.cmd), ['find_game'], 'no picker from a hidden panel');
  });
});

describe('window buttons', () => {
  for (const panelOpen of [false, true]) {
    for (const [id, operation] of [['min', 'minimize'], ['close', 'close']]) {
      test(`#${id} calls ${operation} with the panel ${panelOpen ? 'open' : 'closed'}`, async () => {
        const { page, bridge } = await harness.open({ find_game: value(FOLDER) });
        if (panelOpen) {
          await page.click('#gear');
          await expectPanel(page, true);
        }
        // A real mouse click: it fails if anything lies over the button.
        await page.click(`#${id}`);
        assert.deepEqual(await bridge.windowOps(), [operation]);
        await expectPanel(page, panelOpen);
      });
    }
  }
});
