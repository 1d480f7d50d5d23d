// Stand-in for the object the host injects as window.__VALDORO__. Each command
// answers as the test scripted it: a value, a rejection with a message, or a
// deferred promise the test settles later so in-between states can be seen.
// Calls and window operations are recorded in the page. `capabilities` are the
// shell's and `facts` the launcher's, as the host's start-up data gives them.

export const value = (v) => ({ value: v });

// What the launcher tells the page at start, as a test profile with every link set gives it. The
// server's live status is off here, so that the page makes no call for it; the server line's
// tests turn it on.
export const FACTS = {
  version: '0.1.0',
  server: '127.0.0.1 : 7777',
  status: false,
  links: { site: true, discord: true, telegram: true, vk: true, youtube: true, forum: true },
  news: [
    { tag: 'Разработка', title: 'CEF-клиент в пути', link: true },
    { tag: 'Скоро', title: 'Своя карта · районы', link: true },
  ],
};
export const error = (message) => ({ error: message });
export const deferred = { deferred: true };

function installInPage({ answers: initialAnswers, capabilities, facts }) {
  const record = { answers: { ...initialAnswers }, pending: {}, calls: [], windowOps: [], listeners: {} };
  window.__fakeBridge = record;
  record.emit = (name, payload) => (record.listeners[name] || []).forEach((handler) => handler(payload));
  window.__VALDORO__ = {
    startup: { capabilities, facts },
    listen(name, handler) {
      (record.listeners[name] ||= []).push(handler);
      return () => { record.listeners[name] = record.listeners[name].filter((h) => h !== handler); };
    },
    invoke(cmd, ...args) {
      record.calls.push({ cmd, args: structuredClone(args) });
      const answer = record.answers[cmd];
      if (!answer) return Promise.reject(`no answer scripted for ${cmd}`);
      if (answer.deferred) {
        return new Promise((resolve, reject) => { record.pending[cmd] = { resolve, reject }; });
      }
      return 'error' in answer ? Promise.reject(answer.error) : Promise.resolve(answer.value);
    },
    currentWindow() {
      return {
        close() { record.windowOps.push('close'); },
        minimize() { record.windowOps.push('minimize'); },
      };
    },
  };
}

export class FakeBridge {
  static async install(page, answers, capabilities = {}, facts = FACTS) {
    await page.addInitScript(installInPage, { answers, capabilities, facts });
    return new FakeBridge(page);
  }

  constructor(page) {
    this.page = page;
  }

  answer(cmd, answer) {
    return this.page.evaluate(([c, a]) => { window.__fakeBridge.answers[c] = a; }, [cmd, answer]);
  }

  // Settles the call of `cmd` that is waiting on a deferred answer.
  async settle(cmd, answer) {
    await this.page.waitForFunction((c) => window.__fakeBridge.pending[c], cmd, { timeout: 5000 });
    await this.page.evaluate(([c, a]) => {
      const { resolve, reject } = window.__fakeBridge.pending[c];
      delete window.__fakeBridge.pending[c];
      if ('error' in a) reject(a.error); else resolve(a.value);
    }, [cmd, answer]);
  }

  // An event the host pushes, such as the progress of a deploy.
  emit(name, payload) {
    return this.page.evaluate(([n, p]) => window.__fakeBridge.emit(n, p), [name, payload]);
  }

  calls() {
    return this.page.evaluate(() => window.__fakeBridge.calls);
  }

  windowOps() {
    return this.page.evaluate(() => window.__fakeBridge.windowOps);
  }
}
