// Reads the status block and the play button the way a player sees them.
import assert from 'node:assert/strict';
import { pollPage } from './harness.mjs';

export const MUTED = 'rgb(154, 160, 168)';
export const GREEN = 'rgb(123, 211, 154)';
export const RED = 'rgb(229, 104, 107)';

function readInPage() {
  const el = (id) => document.getElementById(id);
  const fill = el('bari').getBoundingClientRect().width / el('bari').parentElement.clientWidth;
  return {
    figure: el('pct').textContent,
    text: el('txt').textContent,
    cls: el('txt').className,
    colour: getComputedStyle(el('txt')).color,
    bar: Math.round(fill * 100) / 100,
    play: el('play').disabled ? 'disabled' : 'enabled',
  };
}

export function readStatus(page) {
  return page.evaluate(readInPage);
}

// The fill animates its width, so wait until it has arrived where the state says it must.
export async function expectStatus(page, expected) {
  const actual = await pollPage(page, readInPage, undefined,
    (s) => s.text === expected.text && s.bar === expected.bar);
  assert.deepEqual(actual, expected);
}
