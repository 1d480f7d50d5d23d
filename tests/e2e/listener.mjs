// A listener on the loopback that the page must never reach: it records every connection made to
// it and the bytes that came, and answers an HTTP request as a willing web server would (with
// CORS allowed), so that a request that got out would also succeed in the page.
import net from 'node:net';

const PAGE = '<!doctype html><title>outside</title><p>outside';

export async function startListener() {
  const connections = [];
  const sockets = new Set();
  const server = net.createServer((socket) => {
    const record = { bytes: '' };
    connections.push(record);
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
    socket.on('data', (chunk) => {
      record.bytes += chunk.toString('latin1');
      if (!record.bytes.includes('\r\n\r\n') || record.answered) return;
      record.answered = true;
      socket.end(`HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nAccess-Control-Allow-Origin: *\r\n`
        + `Content-Length: ${PAGE.length}\r\nConnection: close\r\n\r\n${PAGE}`);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    // What reached the listener so far: the first line of each connection's bytes.
    seen: () => connections.map((c) => c.bytes.split('\r\n')[0] || '(a connection, no bytes)'),
    forget: () => connections.splice(0),
    close: () => new Promise((resolve) => {
      for (const socket of sockets) socket.destroy();
      server.close(() => resolve());
    }),
  };
}
