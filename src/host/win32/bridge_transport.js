    // WebView2: chrome.webview messages. The engine injects into every document, frames and
    // other origins included; only the app origin's top-level page gets the bridge.
    if (window.top !== window || window.location.origin !== appOrigin) return;
    const webview = window.chrome.webview;
    const postMessage = webview.postMessage.bind(webview);

    // Each call carries an id; the host's answer {id, reply} settles the promise of that id when
    // the reply names this page (ids start at 1 on every page). An event comes as {event}.
    const waiting = new Map();
    let lastId = 0;
    let deliverEvent = () => {};
    const receiveEvents = (deliver) => { deliverEvent = deliver; };
    webview.addEventListener('message', (event) => {
        const answer = event.data;
        if (answer === null || typeof answer !== 'object') return;
        if ('event' in answer) return deliverEvent(answer.event);
        const settle = waiting.get(answer.id);
        if (!settle || !answer.reply || answer.reply.page !== page) return;
        waiting.delete(answer.id);
        settle(answer.reply);
    });
    const post = (text) => new Promise((resolve) => {
        lastId += 1;
        waiting.set(lastId, resolve);
        postMessage({id: lastId, message: text});
    });
