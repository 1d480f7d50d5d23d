    // WebKitGTK: a script message handler that replies. Taken now, before any script of the page
    // could replace window.webkit.
    const channel = window.webkit.messageHandlers.valdoro;
    const post = channel.postMessage.bind(channel);
    // WebKitGTK has no drag regions of its own.
    const hostDrags = true;
