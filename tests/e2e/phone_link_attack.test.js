'use strict';
// Peers without the key attack the real phone server (tests/tools/phone_test_server.cpp, or its Windows
// build under Wine) while a phone asks it what the phone page asks, and the test counts how many of the
// phone's requests were answered. It runs in a network namespace of its own (scripts/private-network.sh),
// where the computer is 192.168.77.2 and every other address of 192.168.77.0/24 and 127.0.0.0/8 is a peer on
// the same machine, so nothing leaves it.
//
// The attacks: slow peers that send a byte a second and never finish a request (so that each place they get
// is held until the server takes it back), and a flood of fast peers that open a new connection as soon as
// the last one ended. Every figure is a ratio of answered requests, never a time, so that a busy machine
// changes the figures little. Each test prints its figures.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const http = require('node:http');
const net = require('node:net');
const { performance } = require('node:perf_hooks');
const { PhoneServer } = require('../browser/phone_server.js');

const KEY = '5a'.repeat(32);
const COMPUTER = process.env.KELVOR_PRIVATE_ADDRESS;
const LAN = '192.168.77.';
// How long a slow peer waits between its bytes, well inside the server's 10 s for silence.
const BYTE_GAP_MS = 1000;
// How long an attacker waits before its next connection once one has ended.
const RECONNECT_MS = 50;
// How long the slow peers have to take their places before the phone starts.
const SETTLE_MS = 1500;
// Between two of the phone's polls. The page itself polls every 1500 ms; more often makes the run short.
const POLL_GAP_MS = 100;
// A request of the phone that has no answer in this time counts as not served.
const REQUEST_PATIENCE_MS = 5000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The phone: it signs as the page does (sign.js), greets the computer for its session and clock, and signs a
// refused request afresh once after a new greeting, as the page does after the computer's clock moved on.
class Phone {
  constructor(port, address) {
    this.port = port;
    this.address = address;
    this.clock = null;
  }

  request(method, path, headers = {}, body = '') {
    return new Promise((resolve, reject) => {
      const request = http.request({
        host: COMPUTER,
        port: this.port,
        localAddress: this.address,
        method,
        path,
        headers,
        agent: false,
        timeout: REQUEST_PATIENCE_MS,
      });
      request.on('timeout', () => request.destroy(new Error('no answer in time')));
      request.on('error', reject);
      request.on('response', (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () => resolve({ status: response.statusCode, body: Buffer.concat(chunks).toString() }));
        response.on('error', reject);
      });
      request.end(body);
    });
  }

  async hello() {
    const answer = await this.request('GET', '/hello');
    if (answer.status !== 200) throw new Error('hello answered ' + answer.status);
    const { session, now } = JSON.parse(answer.body);
    this.clock = { session, offset: now - performance.now() };
  }

  sendSigned(method, path, body) {
    const time = String(Math.max(0, Math.round(performance.now() + this.clock.offset)));
    const nonce = crypto.randomBytes(16).toString('hex');
    const text = [this.clock.session, method, path, time, nonce, body].join('\n');
    const sign = crypto.createHmac('sha256', Buffer.from(KEY, 'hex')).update(text).digest('hex');
    return this.request(method, path, { 'X-Kv-Time': time, 'X-Kv-Nonce': nonce, 'X-Kv-Sign': sign }, body);
  }

  async signed(method, path, body = '') {
    if (!this.clock) await this.hello();
    const answer = await this.sendSigned(method, path, body);
    if (answer.status !== 401) return answer;
    await this.hello();
    return this.sendSigned(method, path, body);
  }

  // True when one view poll got its 200; a failure makes the next poll greet the computer first.
  async poll() {
    try {
      return (await this.signed('GET', '/deck?have=-1')).status === 200;
    } catch {
      this.clock = null;
      return false;
    }
  }

  // True when one greeting was answered.
  async greet() {
    try {
      await this.hello();
      return true;
    } catch {
      return false;
    }
  }
}

// Attackers that keep opening connections from their addresses until stopped. `hold(socket)` decides what
// each connection does; `served` counts the connections that were answered.
class Attack {
  constructor(port, addresses, perAddress, hold) {
    this.port = port;
    this.stopped = false;
    this.sockets = new Set();
    this.opened = 0;
    this.served = 0;
    this.hold = hold;
    for (const address of addresses) for (let index = 0; index < perAddress; index++) this.open(address);
  }

  open(address) {
    if (this.stopped) return;
    const target = address.startsWith('127.') ? '127.0.0.1' : COMPUTER;
    const socket = net.connect({ host: target, port: this.port, localAddress: address });
    this.sockets.add(socket);
    this.opened += 1;
    let heard = '';
    socket.on('connect', () => this.hold(socket));
    socket.on('data', (data) => (heard += data.toString('latin1')));
    socket.on('error', () => {});
    socket.on('close', () => {
      this.sockets.delete(socket);
      if (heard.startsWith('HTTP/1.1 200 ')) this.served += 1;
      clearTimeout(socket.trickle);
      setTimeout(() => this.open(address), RECONNECT_MS);
    });
  }

  stop() {
    this.stopped = true;
    for (const socket of this.sockets) socket.destroy();
  }
}

// A slow peer: a request head that grows by one byte a second and never ends.
function trickle(socket) {
  const start = 'GET /hello HTTP/1.1\r\nx-slow: ';
  let sent = 0;
  const next = () => {
    socket.write(sent < start.length ? start[sent] : 'p');
    sent += 1;
    socket.trickle = setTimeout(next, BYTE_GAP_MS);
  };
  next();
}

// A fast peer: a whole request at once.
function askHello(socket) {
  socket.write('GET /hello HTTP/1.1\r\n\r\n');
}

function addresses(prefix, first, count) {
  return Array.from({ length: count }, (_, index) => prefix + (first + index));
}

// Runs `ask` `times` times, POLL_GAP_MS apart whatever each took, and gives how many said true.
async function count(times, ask) {
  const started = performance.now();
  let answered = 0;
  for (let index = 0; index < times; index++) {
    const wait = started + index * POLL_GAP_MS - performance.now();
    if (wait > 0) await sleep(wait);
    if (await ask()) answered += 1;
  }
  return answered;
}

// Starts a server, runs the attack while `measure` runs, and stops both.
async function underAttack({ prepare, attackers, perAddress, hold }, measure) {
  const server = await PhoneServer.start({ key: KEY });
  let attack = null;
  try {
    await server.publish({ cols: 3, rows: 2, pages: [[null, null, null, null, null, null]] });
    const context = prepare ? await prepare(server) : {};
    attack = new Attack(server.port, attackers, perAddress, hold);
    await sleep(SETTLE_MS);
    const result = await measure(server, context);
    result.attackConnections = attack.opened;
    result.attackServed = attack.served;
    return result;
  } finally {
    if (attack) attack.stop();
    await server.stop();
  }
}

// A phone that polled once, as a paired phone has done before the attack.
async function pairedPhone(server, address) {
  const phone = new Phone(server.port, address);
  assert.ok(await phone.poll(), 'the phone is served before the attack');
  return phone;
}

function report(name, figures) {
  process.stdout.write(`# ${name}: ${JSON.stringify(figures)}\n`);
}

const skip = COMPUTER ? false : 'needs a network namespace of its own (scripts/private-network.sh)';

test('a paired phone is served while 30 slow connections from this computer hold what they can', { skip }, async () => {
  const figures = await underAttack(
    {
      prepare: async (server) => ({ phone: await pairedPhone(server, LAN + 5) }),
      attackers: addresses('127.0.0.', 1, 30),
      perAddress: 1,
      hold: trickle,
    },
    async (server, { phone }) => ({ polls: 100, answered: await count(100, () => phone.poll()) }),
  );
  report('30 slow loopback connections', figures);
  assert.ok(figures.answered >= 95, `the phone was served ${figures.answered} times of 100`);
});

test('a phone idle for hours is served while 300 slow connections from 30 addresses hold what they can', { skip }, async () => {
  const figures = await underAttack(
    {
      prepare: async (server) => {
        const phone = await pairedPhone(server, LAN + 5);
        // Three hours without a request, on the server's clock: whatever the server remembers by time of
        // the phone has run out, and the phone's own clock is three hours behind the computer's.
        await server.idle(3 * 3600);
        return { phone };
      },
      attackers: addresses(LAN, 100, 30),
      perAddress: 10,
      hold: trickle,
    },
    async (server, { phone }) => ({ polls: 100, answered: await count(100, () => phone.poll()) }),
  );
  report('300 slow connections from 30 addresses, phone idle 3 h', figures);
  assert.ok(figures.answered >= 95, `the phone was served ${figures.answered} times of 100`);
});

test('a phone that never paired is greeted while 100 slow connections from 3 addresses hold what they can', { skip }, async () => {
  const figures = await underAttack(
    { attackers: addresses(LAN, 100, 3), perAddress: 34, hold: trickle },
    async (server) => {
      const phone = new Phone(server.port, LAN + 6);
      return { greetings: 100, answered: await count(100, () => phone.greet()) };
    },
  );
  report('100 slow connections from 3 addresses, phone never paired', figures);
  assert.ok(figures.answered >= 90, `the phone was greeted ${figures.answered} times of 100`);
});

test('a flood of fast new connections starves neither the phone nor itself', { skip }, async () => {
  const figures = await underAttack(
    {
      prepare: async (server) => ({ phone: await pairedPhone(server, LAN + 5) }),
      attackers: [...addresses(LAN, 100, 5), '127.0.0.1'],
      perAddress: 12,
      hold: askHello,
    },
    async (server, { phone }) => ({ polls: 100, answered: await count(100, () => phone.poll()) }),
  );
  report('a flood of fast connections from 6 peers', figures);
  assert.ok(figures.answered >= 95, `the phone was served ${figures.answered} times of 100`);
  // Newcomers must not take each other's places for ever: most fast requests are answered.
  assert.ok(
    figures.attackServed * 2 >= figures.attackConnections,
    `the flood's requests answered: ${figures.attackServed} of ${figures.attackConnections}`,
  );
});
