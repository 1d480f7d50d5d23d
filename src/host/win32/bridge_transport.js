    // WebView2: chrome.webview messages. The engine injects into every document, frames and
    // other origins included; only the app origin's top-level page gets the bridge. The host
    // puts in the origin and whether the engine drags by the page's regions itself.
    if (window.top !== window || window.location.origin !== '%APP_ORIGIN%') return;
    const webview = window.chrome.webview;
    const postMessage = webview.postMessage.bind(webview);
    const hostDrags = !%ENGINE_DRAGS%;

    // Each call carries an id; the host's answer {id, reply} settles the promise of that id.
    const waiting = new Map();
    let lastId = 0;
    webview.addEventListener('message', (event) => {
        const answer = event.data;
        const settle = answer !== null && typeof answer === 'object' && waiting.get(answer.id);
        if (!settle) return;
        waiting.delete(answer.id);
        settle(answer.reply);
    });
    const post = (text) => new Promise((resolve) => {
        lastId += 1;
        waiting.set(lastId, resolve);
        postMessage({id: lastId, message: text});
    });
