// A stand-in game server on loopback for the launcher's status query: it answers each request
// that is the query for its own address and port with the players, seats and hostname it is
// given, or stays silent, or floods the asker with junk first.
import dgram from 'node:dgram';

function answer(request, { players, maxPlayers, hostname }) {
  const texts = [hostname, 'Role Play', 'Русский'].map((text) => Buffer.from(text, 'utf8'));
  const head = Buffer.alloc(5);
  head.writeUInt8(0, 0);
  head.writeUInt16LE(players, 1);
  head.writeUInt16LE(maxPlayers, 3);
  const parts = [request, head];
  for (const text of texts) {
    const length = Buffer.alloc(4);
    length.writeUInt32LE(text.length, 0);
    parts.push(length, text);
  }
  return Buffer.concat(parts);
}

export class QueryServer {
  static async start(state = { players: 45, maxPlayers: 1000, hostname: 'Valdoro RP | Сервер 1' }) {
    const socket = dgram.createSocket('udp4');
    await new Promise((resolve, reject) => {
      socket.once('error', reject);
      socket.bind(0, '127.0.0.1', resolve);
    });
    return new QueryServer(socket, state);
  }

  constructor(socket, state) {
    this.socket = socket;
    this.state = state;
    this.mode = 'answer';
    this.requests = [];
    const { port } = socket.address();
    this.port = port;
    const expected = Buffer.from([...Buffer.from('SAMP'), 127, 0, 0, 1, port & 0xff, port >> 8, ...Buffer.from('i')]);
    socket.on('message', (request, from) => {
      this.requests.push(Date.now());
      if (this.mode === 'silent' || !request.equals(expected)) return;
      if (this.mode === 'flood') this.flood(request, from);
      else socket.send(answer(request, this.state), from.port, from.address);
    });
  }

  // Junk (the request with bytes after it, which no answer may have) as fast as the socket takes
  // it, for `ms`, then the answer.
  flood(request, from) {
    const junk = Buffer.concat([request, Buffer.alloc(64, 0x41)]);
    const end = Date.now() + (this.floodMs || 1500);
    this.floodSent = this.floodSent || 0;
    const burst = () => {
      if (this.closed) return;
      if (Date.now() > end) {
        this.socket.send(answer(request, this.state), from.port, from.address);
        return;
      }
      for (let i = 0; i < 200; i++) {
        this.socket.send(junk, from.port, from.address);
        this.floodSent++;
      }
      setImmediate(burst);
    };
    burst();
  }

  close() {
    this.closed = true;
    return new Promise((resolve) => this.socket.close(resolve));
  }
}
