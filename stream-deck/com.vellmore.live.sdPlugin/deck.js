// The WebSocket to the deck's application, carrying JSON. Written out so that the plug-in needs nothing but Node.js, whose
// own client only came with version 22.
"use strict";

const crypto = require("crypto");
const http = require("http");

const FINAL = 0x80, MASKED = 0x80;
const TEXT = 1, CLOSE = 8, PING = 9, PONG = 10;
const LENGTH_IN_2_BYTES = 126, LENGTH_IN_8_BYTES = 127;

// What this plug-in sends is always well under 64 kB.
function encodeFrame(opcode, payload) {
  const length = payload.length < LENGTH_IN_2_BYTES
    ? [MASKED | payload.length]
    : [MASKED | LENGTH_IN_2_BYTES, payload.length >> 8, payload.length & 0xff];
  const mask = crypto.randomBytes(4);
  return Buffer.concat([Buffer.from([FINAL | opcode, ...length]), mask, payload.map((byte, index) => byte ^ mask[index % 4])]);
}

// The first frame of `bytes`, or null while it is incomplete.
function decodeFrame(bytes) {
  let length = bytes[1] & 0x7f;
  const start = length === LENGTH_IN_8_BYTES ? 10 : length === LENGTH_IN_2_BYTES ? 4 : 2;
  if (bytes.length < start) return null;
  if (start > 2) length = start === 4 ? bytes.readUInt16BE(2) : Number(bytes.readBigUInt64BE(2));
  const end = start + length;
  if (bytes.length < end) return null;
  return { isFinal: (bytes[0] & FINAL) !== 0, opcode: bytes[0] & 0x0f, payload: bytes.subarray(start, end), end };
}

function readMessages(socket, onMessage) {
  let pending = Buffer.alloc(0);
  let fragments = [];
  socket.on("data", (bytes) => {
    pending = Buffer.concat([pending, bytes]);
    for (let frame; (frame = decodeFrame(pending)); pending = pending.subarray(frame.end)) {
      if (frame.opcode === CLOSE) return socket.destroy();
      if (frame.opcode === PING) socket.write(encodeFrame(PONG, frame.payload));
      if (frame.opcode > CLOSE) continue;
      fragments.push(frame.payload);
      if (frame.isFinal) onMessage(JSON.parse(Buffer.concat(fragments.splice(0))));
    }
  });
}

// `onOpen` gets the function that sends a message. `onClose` also runs when the connection could not be made.
exports.connect = function (port, { onOpen, onMessage, onClose }) {
  const headers = {
    Connection: "Upgrade",
    Upgrade: "websocket",
    "Sec-WebSocket-Version": "13",
    "Sec-WebSocket-Key": crypto.randomBytes(16).toString("base64"),
  };
  http.get({ host: "127.0.0.1", port, headers }, onClose).on("error", onClose).on("upgrade", (_, socket, firstBytes) => {
    socket.on("error", onClose).on("end", onClose).on("close", onClose).unshift(firstBytes);
    onOpen((message) => socket.write(encodeFrame(TEXT, Buffer.from(JSON.stringify(message)))));
    readMessages(socket, onMessage);
  });
};
