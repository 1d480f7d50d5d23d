// window.__VALDORO__: the page's way to the host, the same on every engine. Injected at document
// start into the top frame of app-origin pages only, so it exists before the page's own scripts
// run.
(() => {
    'use strict';

    // Put in by the host: the app's origin, and whether the page's drag regions need the host's
    // start_dragging (the engine does not move the window by them itself).
    const appOrigin = '%APP_ORIGIN%';
    const hostDrags = %HOST_DRAGS%;
    // What the page learns of the launcher at its start: the capabilities of the shell (whether it
    // can retry a play with administrator rights, say), for what the page offers only there.
    const freeze = (value) => {
        if (value && typeof value === 'object') Object.values(value).forEach(freeze);
        return Object.freeze(value);
    };
    const startup = freeze(%STARTUP%);

    // A random name for this page, sent with every call and carried back by its answer: a page
    // loaded since counts its calls from 1 again and must not take an answer meant for this one.
    const page = Array.from(crypto.getRandomValues(new Uint32Array(4)),
                            (part) => part.toString(16).padStart(8, '0')).join('');

    // The engine's own part goes here when the host makes the script. It defines `post(text)`,
    // which sends one call's JSON text to the host and gives a promise of the host's answer to
    // this page, `receiveEvents(deliver)`, which hands each event the host pushes ({name,
    // payload}) to `deliver`.
    // @transport@

    const reason = (failure) => String((failure && failure.message) || failure);

    // The call travels as JSON text: WebKit's own cloning of a value it cannot copy (a function,
    // say) leaves the promise pending forever, whereas JSON drops such members or throws.
    // The host answers every call with {ok: value} or {err: value} (and the call's page). The
    // promise settles with the value itself, so a failed command gives the page its message
    // string, not an Error object; a call that cannot be sent at all (a cycle, a BigInt) rejects
    // with the reason.
    const send = (cmd, args) =>
        post(JSON.stringify({cmd: String(cmd), args: args === undefined ? {} : args, page}));
    const invoke = (cmd, args) =>
        new Promise((resolve) => resolve(send(cmd, args)))
            .then((answer) => ('ok' in answer ? answer.ok : Promise.reject(answer.err)),
                  (failure) => Promise.reject(reason(failure)));

    // The page's own window. Setting its size or position is on the bridge but not in the page's
    // grant, so those calls are refused by the host.
    const currentWindow = () => Object.freeze({
        label: 'main',
        close: () => invoke('window.close'),
        minimize: () => invoke('window.minimize'),
        startDragging: () => invoke('window.start_dragging'),
        innerSize: () => invoke('window.inner_size'),
        outerPosition: () => invoke('window.outer_position'),
        scaleFactor: () => invoke('window.scale_factor'),
        title: () => invoke('window.title'),
        setSize: (size) => invoke('window.set_size', {size}),
        setPosition: (position) => invoke('window.set_position', {position}),
    });

    // The folder picker belongs to pick_game on the native side; the page is refused it.
    const dialog = Object.freeze({
        open: (options) => invoke('dialog.open', {options}),
        save: (options) => invoke('dialog.save', {options}),
    });

    // Events the host pushes while a call runs (the progress of long file work). listen(name,
    // handler) gives the function that stops listening; a handler that throws harms no other.
    const listeners = new Map();
    const listen = (name, handler) => {
        const handlers = listeners.get(name) || new Set();
        listeners.set(name, handlers);
        handlers.add(handler);
        return () => { handlers.delete(handler); };
    };
    receiveEvents((event) => {
        for (const handler of [...(listeners.get(event && event.name) || [])]) {
            try {
                handler(event.payload);
            } catch (_) {
                // the page's own fault; the next listener still hears the event
            }
        }
    });

    Object.defineProperty(window, '__VALDORO__', {
        value: Object.freeze({invoke, listen, currentWindow, dialog, startup}),
    });

    // Drag regions. WebKitGTK drops -webkit-app-region from the CSSOM, so the declarations are
    // read from the raw text of the page's <style> elements (and style attributes). Rules inside
    // @media blocks count as if unconditional.
    const ruleText = /([^{}]+)\{([^{}]*)\}/g;
    const regionText = /-webkit-app-region\s*:\s*(drag|no-drag)/gi;

    // The last declaration in a block wins, as in the cascade.
    const declaredRegion = (block) => {
        let region = null;
        for (const [, value] of block.matchAll(regionText)) region = value.toLowerCase();
        return region;
    };

    // Read on every press rather than once, so styles the page adds later count too.
    const regionRules = () => {
        const rules = [];
        for (const style of document.querySelectorAll('style')) {
            const css = style.textContent.replace(/\/\*[\s\S]*?\*\//g, '');
            for (const [, selectors, block] of css.matchAll(ruleText)) {
                const region = declaredRegion(block);
                if (region) rules.push({selectors: selectors.trim(), region});
            }
        }
        return rules;
    };

    const matches = (element, selectors) => {
        try {
            return element.matches(selectors);
        } catch (_) {
            return false; // a selector this engine does not know matches nothing
        }
    };

    // The nearest element, from the pressed one up, that declares a region decides; among the
    // rules that match one element, the later one in the page wins.
    const regionAt = (target) => {
        const rules = regionRules();
        for (let element = target; element instanceof Element; element = element.parentElement) {
            let region = declaredRegion(element.getAttribute('style') || '');
            for (const rule of region ? [] : rules)
                if (matches(element, rule.selectors)) region = rule.region;
            if (region) return region;
        }
        return 'no-drag';
    };

    // Capturing, so the page's own handlers cannot stop it. A double click only starts another
    // drag: nothing here ever maximises the window.
    if (hostDrags) window.addEventListener('mousedown', (event) => {
        if (event.button === 0 && regionAt(event.target) === 'drag')
            invoke('window.start_dragging').catch(() => {});
    }, true);
})();
