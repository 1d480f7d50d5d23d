// Geometry, layering and looks of the page at the window's size, and the
// screenshots to look at after a run.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startHarness, pollPage, OUT_DIR, WINDOW } from './harness.mjs';
import { value } from './fake-bridge.mjs';

const FOLDER = 'C:\\Games\\GTA San Andreas';
const LONG_FOLDER = `C:\\${'Очень_длинное_имя_папки_без_пробелов'.repeat(6)}\\GTA San Andreas`;

let harness;
before(async () => { harness = await startHarness(); });
afterEach(() => harness.closePages());
after(() => harness.close());

async function openReady(folder = FOLDER) {
  const opened = await harness.open({ find_game: value(folder) });
  await pollPage(opened.page, () => document.getElementById('play').disabled, undefined, (d) => !d);
  return opened;
}

async function openPanel(page) {
  await page.click('#gear');
  await pollPage(page, () => document.getElementById('panel').getBoundingClientRect().left, undefined,
    (left) => left === WINDOW.width - 340);
}

const box = (page, selector) => page.$eval(selector, (el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
});

describe('geometry', () => {
  test('title bar, column, status block and play button sit where the window expects them', async () => {
    const { page } = await openReady();
    assert.deepEqual(await box(page, '.titlebar'), { left: 0, top: 0, width: 1040, height: 44 });
    assert.deepEqual(await box(page, '.content'), { left: 0, top: 44, width: 1040, height: 556 });
    const status = await box(page, '.status');
    assert.deepEqual([status.left, status.width], [40, 340]);
    const play = await box(page, '#play');
    assert.deepEqual([play.left + play.width, play.top + play.height, play.height], [1000, 586, 56]);
    assert.ok(play.width >= 230);
  });

  test('the panel is 340px wide below the title bar, and outside the window while closed', async () => {
    const { page } = await openReady();
    assert.deepEqual(await box(page, '#panel'), { left: 1040, top: 44, width: 340, height: 556 });
    await openPanel(page);
    assert.deepEqual(await box(page, '#panel'), { left: 700, top: 44, width: 340, height: 556 });
    assert.deepEqual(await box(page, '#scrim'), { left: 0, top: 44, width: 1040, height: 556 });
  });

  test('a long folder path breaks inside the folder box and the panel keeps its width', async () => {
    const { page } = await openReady(LONG_FOLDER);
    await openPanel(page);
    const panel = await box(page, '#panel');
    const folder = await page.$eval('#path', (el) => {
      const r = el.getBoundingClientRect();
      return { right: r.right, height: r.height, overflows: el.scrollWidth > el.clientWidth };
    });
    assert.equal(panel.width, 340);
    assert.equal(folder.overflows, false);
    assert.ok(folder.right <= panel.left + panel.width - 24, `folder box ends at ${folder.right}`);
    assert.ok(folder.height > 4 * 14, `folder box is only ${folder.height}px high`);
    assert.equal(await page.textContent('#path'), LONG_FOLDER);
  });
});

describe('the window surface', () => {
  for (const panel of [false, true]) {
    test(`no scroll bar and nothing to scroll at 1040×600 with the panel ${panel ? 'open' : 'closed'}`, async () => {
      const { page } = await openReady(LONG_FOLDER);
      if (panel) await openPanel(page);
      await page.mouse.move(500, 300);
      await page.mouse.wheel(400, 800);
      const view = await page.evaluate(() => ({
        gutter: [innerWidth - document.documentElement.clientWidth, innerHeight - document.documentElement.clientHeight],
        scrolled: [scrollX, scrollY],
        columnOverflows: document.querySelector('.content').scrollHeight > document.querySelector('.content').clientHeight,
        page: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
        body: [document.body.scrollWidth, document.body.scrollHeight],
      }));
      assert.deepEqual(view, {
        gutter: [0, 0], scrolled: [0, 0], columnOverflows: false, page: [1040, 600], body: [1040, 600],
      });
    });
  }

  test('no text can be selected by dragging, double clicking or select-all', async () => {
    const { page } = await openReady();
    const selection = () => page.evaluate(() => getSelection().toString());
    const drag = async (from, to) => {
      await page.mouse.move(...from);
      await page.mouse.down();
      await page.mouse.move(...to, { steps: 5 });
      await page.mouse.up();
      assert.equal(await selection(), '', `drag from ${from} to ${to}`);
    };
    await drag([40, 60], [420, 560]);
    await drag([20, 20], [300, 22]);
    await openPanel(page);
    await drag([720, 110], [1030, 580]);
    await page.dblclick('#path');
    assert.equal(await selection(), '');
    await page.keyboard.press('Control+A');
    assert.equal(await selection(), '');
  });

  test('the picture of the pair takes no pointer events', async () => {
    const { page } = await openReady();
    const hits = await page.evaluate(() => {
      const hero = document.querySelector('.hero');
      const r = hero.getBoundingClientRect();
      return [[0.5, 0.5], [0.2, 0.9], [0.9, 0.2]].map(([fx, fy]) =>
        document.elementsFromPoint(r.left + fx * r.width, r.top + fy * r.height).includes(hero));
    });
    assert.deepEqual(hits, [false, false, false]);
  });

  test('only the title bar drags the window; tabs and window buttons are cut out of it', async () => {
    const { page } = await openReady();
    await openPanel(page);
    const expected = {
      '.titlebar': 'drag', '.dot': 'drag', '.brandmini b': 'drag',
      '.tabs a.active': 'no-drag', '.tabs a:last-child': 'no-drag', '#gear': 'no-drag', '#min': 'no-drag', '#close': 'no-drag',
      '.stage': 'none', '.wordmark': 'none', '.soc': 'none', '#play': 'none', '#scrim': 'none', '#panel': 'none', '#change': 'none',
    };
    const regions = await page.evaluate((selectors) => Object.fromEntries(selectors.map((s) =>
      [s, getComputedStyle(document.querySelector(s)).getPropertyValue('-webkit-app-region')])), Object.keys(expected));
    assert.deepEqual(regions, expected);
  });

  test('the page asks for nothing but itself and its two pictures', async () => {
    harness.server.requested.length = 0;
    harness.blocked.length = 0;
    const { page } = await openReady();
    await page.waitForLoadState('load');
    assert.deepEqual([...new Set(harness.server.requested)].sort(),
      ['/assets/bg.png', '/assets/hero.png', '/index.html']);
    assert.deepEqual(harness.blocked, []);
  });

  const robotoInstalled = (() => {
    try { return /Roboto/.test(execFileSync('fc-match', ['Roboto'], { encoding: 'utf8' })); } catch { return false; }
  })();

  test('the text is set in Roboto where Segoe UI is missing', { skip: !robotoInstalled && 'fonts-roboto is not installed' }, async () => {
    const { page } = await openReady();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument');
    const fontsOf = async (selector) => {
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      return fonts.map((f) => f.familyName);
    };
    for (const selector of ['.wordmark', '.kicker', '#txt', '.card .t']) {
      assert.match((await fontsOf(selector)).join(), /^Roboto( \w+)?$/, selector);
    }
  });
});

describe('looks under the pointer', () => {
  const GOLD = 'rgb(217, 178, 90)';
  const WHITE = 'rgb(255, 255, 255)';
  const CLOSE_RED = 'rgb(229, 104, 107)';
  for (const [what, selector, folder, panel, look] of [
    ['a window button', '#min', FOLDER, false, { backgroundColor: 'rgba(255, 255, 255, 0.06)', color: WHITE }],
    ['the close button', '#close', FOLDER, false, { backgroundColor: CLOSE_RED, color: WHITE }],
    ['a social tile', '.soc', FOLDER, false, {
      backgroundColor: 'rgba(217, 178, 90, 0.14)', color: GOLD, borderTopColor: 'rgba(217, 178, 90, 0.45)',
      transform: 'matrix(1, 0, 0, 1, 0, -1)',
    }],
    ['an update card', '.card', FOLDER, false, { borderTopColor: 'rgba(217, 178, 90, 0.45)' }],
    ['the play button', '#play', FOLDER, false, { filter: 'brightness(1.07)', cursor: 'pointer' }],
    ['the disabled play button', '#play', null, false, {
      filter: 'grayscale(0.5) brightness(0.75)', boxShadow: 'none', cursor: 'default',
    }],
    ['the panel close button', '#panelClose', FOLDER, true, { backgroundColor: CLOSE_RED, color: WHITE }],
  ]) {
    test(what, async () => {
      const { page } = await harness.open({ find_game: value(folder) });
      await pollPage(page, () => document.getElementById('txt').className, undefined, (c) => c !== 'txt');
      if (panel) await openPanel(page);
      await page.hover(selector);
      const read = ([sel, props]) => {
        const style = getComputedStyle(document.querySelector(sel));
        return Object.fromEntries(props.map((p) => [p, style[p]]));
      };
      const shown = await pollPage(page, read, [selector, Object.keys(look)],
        (s) => JSON.stringify(s) === JSON.stringify(look));
      assert.deepEqual(shown, look);
    });
  }
});

describe('screenshots', () => {
  test('Ready, and Ready with the settings panel open', async (t) => {
    await mkdir(OUT_DIR, { recursive: true });
    const { page } = await openReady();
    await page.waitForLoadState('load');
    await page.evaluate(() => document.fonts.ready);
    await page.mouse.move(520, 300);
    await pollPage(page, () => document.getElementById('bari').getBoundingClientRect().width, undefined, (w) => w === 340);
    await page.screenshot({ path: path.join(OUT_DIR, 'ready.png') });
    await openPanel(page);
    await page.mouse.move(870, 450);
    await page.screenshot({ path: path.join(OUT_DIR, 'settings-open.png') });
    t.diagnostic(`screenshots in ${OUT_DIR}`);
  });
});
