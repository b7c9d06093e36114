// Vellmore Live's keys for a Stream Deck: each runs one studio action, and takes its title and colour from the studio's state.
"use strict";

const fs = require("fs");
const path = require("path");
const deck = require("./deck.js");
const studio = require("./studio.js");
const { HOLD_MS, IDLE, KINDS } = require("./keys.js");

const POLL_MS = 500;
const AMBER = "#ba7517", INK = "#f1efe8", FAINT_INK = "#5f5e5a";
const TITLE_COLUMNS = 10;

// At most two lines fit under the icon.
function wrap(text) {
  const lines = [];
  for (const word of text.split(/\s+/)) {
    if (lines.length && `${lines.at(-1)} ${word}`.length > TITLE_COLUMNS && lines.length < 2) lines.push(word);
    else lines.push([lines.pop(), word].filter(Boolean).join(" "));
  }
  return lines.map((line) => ([...line].length > TITLE_COLUMNS ? [...line].slice(0, TITLE_COLUMNS - 1).join("") + "…" : line)).join("\n");
}

const keys = new Map(); // those on show, by the deck's context
let state = null;
let send;

function image(icon, fill, ink) {
  const svg = fs.readFileSync(path.join(__dirname, "icons", `${icon}.svg`), "utf8").replace(IDLE, fill).replaceAll(INK, ink);
  return `data:image/svg+xml;base64,${Buffer.from(svg).toString("base64")}`;
}

function draw(key) {
  const look = state && key.kind.look(state);
  const [title, fill] = key.hold ? ["Maintiens…", AMBER] : look ?? ["", IDLE];
  if (key.drawn === title + fill) return;
  key.drawn = title + fill;
  send({ event: "setImage", context: key.context, payload: { image: image(key.kind.icon, fill, look ? INK : FAINT_INK) } });
  send({ event: "setTitle", context: key.context, payload: { title: wrap(title) } });
}

async function refresh() {
  state = keys.size ? await studio.state() : null;
  keys.forEach(draw);
}

async function poll() {
  await refresh();
  setTimeout(poll, POLL_MS);
}

async function run(key) {
  if ((await studio.request(key.kind.route)) === null) send({ event: "showAlert", context: key.context });
  await refresh();
}

function release(key) {
  clearTimeout(key.hold);
  key.hold = null;
  draw(key);
}

function press(key) {
  if (!key.kind.mustBeHeld) return run(key);
  key.hold ??= setTimeout(() => {
    key.hold = null;
    run(key);
  }, HOLD_MS);
  draw(key);
}

function receive({ event, action, context }) {
  const key = keys.get(context);
  if (key && ["keyUp", "willAppear", "willDisappear"].includes(event)) release(key);
  if (key && event === "keyDown") press(key);
  if (event === "willDisappear") keys.delete(context);
  const kind = event === "willAppear" && KINDS[action.split(".").at(-1)];
  if (kind) draw(keys.set(context, { context, kind }).get(context));
}

const argument = (name) => process.argv[process.argv.indexOf(name) + 1];

deck.connect(Number(argument("-port")), {
  onOpen(sender) {
    send = sender;
    send({ event: argument("-registerEvent"), uuid: argument("-pluginUUID") });
    poll();
  },
  onMessage: receive,
  onClose: () => process.exit(),
});
