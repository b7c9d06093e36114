#include "remote/PhoneRemotePage.h"

#include "base/Json.h"
#include "model/StudioAction.h"

namespace vellmore::PhoneRemotePage {

const char* const manifest = R"json({
  "name": "Vellmore Live",
  "short_name": "Vellmore",
  "start_url": "./",
  "scope": "./",
  "display": "standalone",
  "background_color": "#0b0b0b",
  "theme_color": "#0b0b0b",
  "icons": [{"src": "icon.png", "sizes": "512x512", "type": "image/png", "purpose": "any"}]
})json";

namespace {

// Where the studio's own facts go into the page's script.
constexpr const char* studioFacts = "/* studio facts */";

const char* const page = R"html(<!doctype html>
<html lang="fr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<meta name="apple-mobile-web-app-capable" content="yes">
<meta name="mobile-web-app-capable" content="yes">
<meta name="apple-mobile-web-app-status-bar-style" content="black-translucent">
<meta name="apple-mobile-web-app-title" content="Vellmore">
<meta name="theme-color" content="#0b0b0b">
<link rel="manifest" href="manifest.json">
<link rel="apple-touch-icon" href="icon.png">
<link rel="icon" href="icon.png">
<title>Vellmore Live</title>
<style>
:root {
  --background: #0b0b0b; --panel: #161615; --line: #2c2c2a; --text: #f1efe8;
  --muted: #888780; --live: #e24b4a; --blue: #5a66f2;
}
* { box-sizing: border-box; -webkit-tap-highlight-color: transparent; }
body {
  margin: 0; padding: 16px 16px calc(16px + env(safe-area-inset-bottom));
  background: var(--background); color: var(--text); font: 15px system-ui, sans-serif;
}
header { display: flex; align-items: center; justify-content: space-between; margin-bottom: 14px; }
h1 { margin: 0; font-size: 18px; }
h2 { margin: 18px 0 8px; font-size: 12px; color: var(--muted); text-transform: uppercase; letter-spacing: .06em; }
#status { padding: 4px 10px; border-radius: 999px; font-size: 12px; background: var(--panel); color: var(--muted); }
.grid { display: grid; grid-template-columns: repeat(2, minmax(0, 1fr)); gap: 10px; }
button {
  width: 100%; min-height: 64px; border: 1px solid var(--line); border-radius: 14px; overflow-wrap: anywhere;
  background: var(--panel); color: var(--text); font: 600 15px system-ui, sans-serif;
}
button:active { transform: scale(.97); }
button.discord { border-color: var(--blue); }
button.muted { background: #5a1f1f; border-color: var(--live); }
button.active, #status.on, #live.on { background: var(--live); border-color: var(--live); color: #fff; }
#live {
  position: relative; overflow: hidden; min-height: 76px; font-size: 17px; border-color: var(--live);
  touch-action: none; user-select: none; -webkit-user-select: none; -webkit-touch-callout: none;
}
#fill { position: absolute; top: 0; bottom: 0; left: 0; width: 0; background: rgba(226,75,74,.45); }
#live.on #fill { background: rgba(0,0,0,.35); }
#liveLabel { position: relative; }
#hint { margin-top: 6px; font-size: 12px; color: var(--muted); text-align: center; }
#error { margin-top: 10px; min-height: 18px; font-size: 13px; color: var(--live); }
</style>
</head>
<body>
<header><h1>Vellmore Live</h1><span id="status">…</span></header>

<button id="live"><span id="fill"></span><span id="liveLabel">Lancer le live</span></button>
<div id="hint">Maintiens 1 seconde (évite les erreurs)</div>

<h2>Scènes</h2>
<div class="grid" id="scenes"></div>

<h2>Micro et son</h2>
<div class="grid">
  <button data-action="discordMic" class="discord">Micro Discord</button>
  <button data-action="micEverywhere">Micro partout</button>
  <button data-action="muteLive">Son du live</button>
  <button data-action="replay">Sauver le replay</button>
</div>

<h2>Enregistrement</h2>
<div class="grid">
  <button data-action="record">REC</button>
  <button data-action="fullscreen">Plein écran</button>
</div>

<h2>Match <span id="score"></span></h2>
<div class="grid">
  <button data-action="scoreHome">+1 Joueur 1</button>
  <button data-action="scoreAway">+1 Joueur 2</button>
</div>

<div id="error" role="alert"></div>

<script>
"use strict";
/* studio facts */
const POLL_MS = 2000, AFTER_ACTION_MS = 250, AFTER_LIVE_MS = 400, VIBRATION_MS = 60;
const NO_ANSWER = "Vellmore Live ne répond pas : même Wi-Fi ? app ouverte ?";
const ENGLISH = new Map([
  ["Lancer le live", "Go live"],
  ["Arrêter le live", "Stop the live"],
  ["Maintiens 1 seconde (évite les erreurs)", "Hold for 1 second (avoids mistakes)"],
  ["Scènes", "Scenes"],
  ["Micro et son", "Mic and sound"],
  ["Micro Discord", "Discord mic"],
  ["Micro partout", "Mic everywhere"],
  ["Son du live", "Live sound"],
  ["Sauver le replay", "Save the replay"],
  ["Enregistrement", "Recording"],
  ["Plein écran", "Full screen"],
  ["+1 Joueur 1", "+1 Player 1"],
  ["+1 Joueur 2", "+1 Player 2"],
  [NO_ANSWER, "Vellmore Live isn't answering: same Wi-Fi? app open?"],
  ["EN DIRECT", "LIVE"],
  ["Prêt", "Ready"],
  ["Discord : muet", "Discord: muted"],
  ["Micro coupé", "Mic off"],
  ["Son coupé", "Sound off"],
]);

const french = (navigator.language || "").toLowerCase().startsWith("fr");
const translated = text => (!french && ENGLISH.get(text)) || text;
const directory = location.pathname.endsWith("/") ? location.pathname : location.pathname + "/";
const request = path => fetch(directory + path);
const byId = id => document.getElementById(id);
const buttonFor = action => document.querySelector(`[data-action="${action}"]`);
const showNoAnswer = () => { byId("error").textContent = translated(NO_ANSWER); };

function bindAction(button, action) {
  button.addEventListener("click",
    () => request(ACTIONS[action]).then(() => setTimeout(refresh, AFTER_ACTION_MS), showNoAnswer));
}

let shownScenes = "";
function showScenes(names, active) {
  const grid = byId("scenes");
  if (JSON.stringify(names) !== shownScenes) {
    shownScenes = JSON.stringify(names);
    grid.replaceChildren(...names.slice(0, SCENE_ACTIONS).map((name, index) => {
      const button = document.createElement("button");
      button.textContent = name;
      bindAction(button, "scene" + (index + 1));
      return button;
    }));
  }
  [...grid.children].forEach((button, index) => button.classList.toggle("active", index === active));
}

function showMute(action, muted, mutedText, text) {
  buttonFor(action).classList.toggle("muted", muted);
  buttonFor(action).textContent = translated(muted ? mutedText : text);
}

function showState(state) {
  showScenes(state.scenes, state.active);
  byId("error").textContent = "";
  byId("live").classList.toggle("on", state.live);
  byId("liveLabel").textContent = translated(state.live ? "Arrêter le live" : "Lancer le live");
  byId("status").textContent = translated(state.live ? "EN DIRECT" : state.recording ? "REC" : "Prêt");
  byId("status").classList.toggle("on", state.live || state.recording);
  showMute("discordMic", state.discordMuted, "Discord : muet", "Micro Discord");
  showMute("micEverywhere", state.micMuted, "Micro coupé", "Micro partout");
  showMute("muteLive", state.liveMuted, "Son coupé", "Son du live");
  buttonFor("record").classList.toggle("active", state.recording);
  byId("score").textContent = "· " + state.score;
}

function refresh() {
  request("state").then(answer => answer.json()).then(showState).catch(showNoAnswer);
}

let holdFrame = 0;
function stopHold() {
  cancelAnimationFrame(holdFrame);
  byId("fill").style.width = "0";
}

function startHold(event) {
  event.preventDefault();
  stopHold();
  const start = performance.now();
  const advance = () => {
    const progress = Math.min((performance.now() - start) / HOLD_MS, 1);
    byId("fill").style.width = progress * 100 + "%";
    if (progress < 1) {
      holdFrame = requestAnimationFrame(advance);
    } else {
      stopHold();
      toggleLive();
    }
  };
  advance();
}

async function toggleLive() {
  navigator.vibrate?.(VIBRATION_MS);
  try {
    const answer = await request(ACTIONS.toggleLive);
    if (!answer.ok)
      byId("error").textContent = await answer.text();
    setTimeout(refresh, AFTER_LIVE_MS);
  } catch {
    showNoAnswer();
  }
}

document.documentElement.lang = french ? "fr" : "en";
for (const label of document.querySelectorAll("h2, button, span, #hint")) {
  if (label.firstChild?.nodeType === Node.TEXT_NODE)
    label.firstChild.data = translated(label.firstChild.data);
}
for (const button of document.querySelectorAll("[data-action]"))
  bindAction(button, button.dataset.action);
byId("live").addEventListener("pointerdown", startHold);
for (const end of ["pointerup", "pointerleave", "pointercancel"])
  byId("live").addEventListener(end, stopHold);
// A long press would otherwise open the browser's own menu and cancel the hold.
byId("live").addEventListener("contextmenu", event => event.preventDefault());

refresh();
setInterval(refresh, POLL_MS);
</script>
</body>
</html>
)html";

QByteArray factsScript()
{
    Json paths = Json::object();
    for (const StudioActionFacts& facts : studioActions)
        paths[facts.name] = facts.path;
    return "const ACTIONS = " + dumpJson(paths) + ", SCENE_ACTIONS = " + QByteArray::number(sceneActionCount)
        + ", HOLD_MS = " + QByteArray::number(liveHoldMilliseconds) + ";";
}

} // namespace

const QByteArray& html()
{
    static const QByteArray written = QByteArray(page).replace(studioFacts, factsScript());
    return written;
}

} // namespace vellmore::PhoneRemotePage
