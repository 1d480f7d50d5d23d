    // WebKitGTK: a script message handler that replies. Taken now, before any script of the page
    // could replace window.webkit.
    const channel = window.webkit.messageHandlers.valdoro;
    const post = channel.postMessage.bind(channel);
    // The host pushes an event by running a script that calls this; the page can neither replace
    // nor remove it.
    const receiveEvents = (deliver) =>
        Object.defineProperty(window, '__VALDORO_EVENT__', {value: deliver});
