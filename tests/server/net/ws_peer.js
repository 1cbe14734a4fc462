// A WebSocket player for the end-to-end test: joins the server on 127.0.0.1:<port> through the ws package
// with the "binary" subprotocol, checks the admission sequence, answers pings, requests the chungus it
// stands in and waits until it is streamed. Never a container (type 44) on this transport.
// Usage: node ws_peer.js <port> <name>; exit code 0 on success, 1 with a message otherwise.
'use strict';
const WebSocket = require('ws');

const port = Number(process.argv[2]);
const name = process.argv[3] || 'wsPeer';
const fail = (why) => {
	console.error('ws_peer: ' + why);
	process.exit(1);
};
setTimeout(() => fail('timed out; seen types ' + JSON.stringify(seen.slice(0, 40))), 30000).unref();

const popcount = (n) => { let c = 0; for (; n; n >>>= 1) c += n & 1; return c; };
const header = (type, len) => (type | (len << 10) | ((popcount(len) & 1) << 8)) >>> 0;
const message = (type, payload) => {
	const b = Buffer.alloc(4 + payload.length);
	b.writeUInt32LE(header(type, payload.length), 0);
	payload.copy(b, 4);
	return b;
};

const MSG = {playerPos: 1, requestChungus: 2, setChungusLoaded: 7, setTime: 9, charName: 15, chat: 16,
             chunkData: 18, setData: 27, setInventory: 28, pingPong: 31, setEquipment: 33, weather: 40, lz4: 44};
const admission = [MSG.playerPos, MSG.setInventory, MSG.setEquipment, MSG.setData, MSG.charName, MSG.chat,
                   MSG.setTime, MSG.weather, MSG.pingPong];

const ws = new WebSocket(`ws://127.0.0.1:${port}/`, 'binary');
ws.binaryType = 'nodebuffer';
let stream = Buffer.alloc(0);
const seen = [];
let want = null;       // the chungus asked for
let chunks = 0;
let counted = 0;   // messages other than keep-alives

ws.on('open', () => {
	if (ws.protocol !== 'binary') fail('subprotocol "' + ws.protocol + '" instead of "binary"');
	ws.send(Buffer.from(name + '\n'));
});
ws.on('error', (e) => fail('socket error: ' + e.message));
ws.on('close', () => fail('closed by the server; seen ' + JSON.stringify(seen.slice(0, 40))));
ws.on('message', (data, isBinary) => {
	if (!isBinary) fail('a text frame');
	stream = Buffer.concat([stream, data]);
	while (stream.length >= 4) {
		const h = stream.readUInt32LE(0);
		const type = h & 0xFF, len = h >>> 10;
		const stride = 4 + ((len + 3) & ~3);
		if (stream.length < stride) break;
		handle(type, stream.subarray(4, 4 + len));
		stream = stream.subarray(stride);
	}
});

function handle(type, p) {
	seen.push(type);
	if (type === MSG.lz4) fail('a container on a WebSocket connection');
	if (type === MSG.pingPong) ws.send(message(MSG.pingPong, Buffer.alloc(0)));
	// Keep-alives (type 0) may come between; the sequence is compared without them.
	if (type !== 0 && ++counted === admission.length) {
		const got = seen.filter((t) => t !== 0).slice(0, admission.length);
		if (JSON.stringify(got) !== JSON.stringify(admission)) fail('admission ' + JSON.stringify(seen));
	}
	if (type === MSG.playerPos && want === null) {
		const x = p.readFloatLE(0), y = p.readFloatLE(4), z = p.readFloatLE(8);
		want = [Math.floor(x) >> 8, Math.floor(y) >> 8, Math.floor(z) >> 8];
		const req = Buffer.from([want[0], want[1], want[2], 0]);
		ws.send(message(MSG.requestChungus, req));
	}
	if (type === MSG.chunkData) {
		if (p.length < 4102) fail('chunkData of ' + p.length + ' bytes');
		chunks++;
	}
	if (type === MSG.setChungusLoaded && want && p[0] === want[0] && p[1] === want[1] && p[2] === want[2]) {
		if (chunks === 0) fail('the chungus came without chunks');
		console.log(`ws_peer: chungus ${want} streamed in ${chunks} chunks`);
		process.exit(0);
	}
}
