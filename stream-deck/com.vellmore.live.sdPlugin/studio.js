// Vellmore Live's local interface. The token is read from the user's settings file: the package holds no secret, and a new
// token is followed without any set-up.
"use strict";

const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");

const { port: PORT } = require("./studio.json");
const TIMEOUT_MS = 10000;
// The studio locks everybody out after ten wrong tokens in a minute.
const REFUSED_TOKEN_REST_MS = 20000;

let refused = { token: null, until: 0 };

function readToken() {
  // Inside a sandbox the variable names the sandbox's own folder.
  for (const folder of [process.env.XDG_DATA_HOME, path.join(os.homedir(), ".local/share")].filter(Boolean)) {
    try {
      return JSON.parse(fs.readFileSync(path.join(folder, "Vellmore Live/settings.json"))).remoteToken;
    } catch {
      continue;
    }
  }
  return null;
}

// The answer's text, or null when the studio is closed or says no.
exports.request = function (route) {
  const token = readToken();
  if (!token || (token === refused.token && performance.now() < refused.until)) return Promise.resolve(null);
  return new Promise((resolve) => {
    const target = { host: "127.0.0.1", port: PORT, path: `/${encodeURIComponent(token)}/${route}`, timeout: TIMEOUT_MS };
    const call = http.get(target, (answer) => {
      if (answer.statusCode === 403) refused = { token, until: performance.now() + REFUSED_TOKEN_REST_MS };
      let text = "";
      answer.setEncoding("utf8").on("data", (piece) => (text += piece));
      answer.on("error", () => resolve(null)).on("end", () => resolve(answer.statusCode === 200 ? text : null));
    });
    call.on("timeout", () => call.destroy()).on("error", () => resolve(null));
  });
};

exports.PORT = PORT;

exports.state = async function () {
  try {
    return JSON.parse(await exports.request("state"));
  } catch {
    return null;
  }
};
