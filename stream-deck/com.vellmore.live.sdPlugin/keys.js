// What each key of the manifest does: the route that it asks the studio for, its icon, and how it shows the studio's state.
"use strict";

const manifest = require("./manifest.json");

// A key that goes live or ends the live acts only once it has been held this long.
const HOLD_MS = require("./studio.json").holdMilliseconds;
const IDLE = "#1c1c1b", GREEN = "#1d8f68", RED = "#e24b4a";

// `look` gives [title, colour], or nothing when the key has no use at present.
const toggle = (route, flag, titleOff, titleOn) => ({
  route,
  icon: route,
  look: (state) => (state[flag] ? [titleOn, RED] : [titleOff, IDLE]),
});
const KINDS = {
  live: { ...toggle("live", "live", "Live", "En direct"), mustBeHeld: true },
  mic: toggle("mic", "micMuted", "Micro", "Micro coupé"),
  record: toggle("record", "recording", "REC", "REC en cours"),
  mute: toggle("mute", "liveMuted", "Son", "Son coupé"),
  replay: { route: "replay", icon: "replay", look: () => ["Replay", IDLE] },
};
// One for each scene key that the manifest lists.
for (const { UUID } of manifest.Actions) {
  const number = Number(/\.scene(\d+)$/.exec(UUID)?.[1]);
  if (!number) continue;
  const index = number - 1;
  KINDS[`scene${number}`] = {
    route: `scene/${number}`,
    icon: "scene",
    look: (state) => (index < state.scenes.length ? [state.scenes[index], state.active === index ? GREEN : IDLE] : null),
  };
}

module.exports = { HOLD_MS, IDLE, KINDS };
