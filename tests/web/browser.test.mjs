// The browser build (build/web) played in Debian's Chromium, with pop-ups
// blocked and sound held back until a gesture, as a browser has them. At a
// phone's viewport with touch the game reaches its menu, draws it, lets its
// sound out at the first touch, and taps move it on to a level where two
// thumbs drive at once; the more-games button opens its page from the
// gesture; won levels are kept over a reload and a browser restart (and
// where storage is refused the game plays on); a second visit plays
// offline; the first visit's download and first frame are measured, and
// the cost of a frame in a level at two desktop sizes. The game's state is
// read through window.stuntline.dump().
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..", "..");
const site = process.env.STUNTLINE_WEB_SITE || path.join(root, "build", "web");
const shots = path.join(root, "build", "web-test");
const layouts = JSON.parse(
  fs.readFileSync(path.join(root, "assets", "layouts", "screens.json"), "utf8"));
const design = { w: 800, h: 480 };
const phone = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const desktop = { width: 800, height: 480, deviceScaleFactor: 1 };
// What the first visit may download, compressed as a static host sends it.
const firstVisitLimit = 4 * 1000 * 1000;
const firstFrameLimitMs = 3000;

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".data": "application/octet-stream", ".json": "application/json",
  ".webmanifest": "application/manifest+json", ".png": "image/png", ".svg": "image/svg+xml",
};

let server, origin, browser, userDataDir;
const problems = [];  // every error the game's pages report, from start to end
const served = [];    // every response body sent: { path, bytes, status }

function findChromium() {
  if (process.env.STUNTLINE_CHROMIUM) return process.env.STUNTLINE_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch { /* not this one */ }
  }
  throw new Error("no chromium on PATH (apt-get install chromium, or set STUNTLINE_CHROMIUM)");
}

/// The address the more-games buttons open, as the web build was configured.
function moreGamesAddress() {
  const cache = path.join(root, "build", "web-cmake", "CMakeCache.txt");
  const line = fs.existsSync(cache) &&
    fs.readFileSync(cache, "utf8").split("\n").find((l) => l.startsWith("STUNTLINE_MORE_GAMES_URL:"));
  return line ? line.slice(line.indexOf("=") + 1).trim() : null;
}

/// A static host: files compressed with gzip when the browser takes it,
/// unchanged files answered 304 on a conditional request.
function serve(dir) {
  const compressed = new Map();  // file -> { mtimeMs, body }
  return new Promise((resolve) => {
    const s = http.createServer((req, res) => {
      const url = new URL(req.url, "http://127.0.0.1");
      const rel = decodeURIComponent(url.pathname).replace(/^\/+/, "") || "index.html";
      const file = path.resolve(dir, rel);
      if (!file.startsWith(path.resolve(dir) + path.sep) || !fs.existsSync(file) ||
          !fs.statSync(file).isFile()) {
        res.writeHead(404).end();
        served.push({ path: rel, bytes: 0, status: 404 });
        return;
      }
      const stat = fs.statSync(file);
      const tag = `"${stat.size}-${Math.round(stat.mtimeMs)}"`;
      const headers = {
        "Content-Type": types[path.extname(file)] || "application/octet-stream",
        "Cache-Control": "no-cache", ETag: tag, "Last-Modified": stat.mtime.toUTCString(),
      };
      if (req.headers["if-none-match"] === tag) {
        res.writeHead(304, headers).end();
        served.push({ path: rel, bytes: 0, status: 304 });
        return;
      }
      let body = fs.readFileSync(file);
      if (/\bgzip\b/.test(req.headers["accept-encoding"] || "")) {
        let kept = compressed.get(file);
        if (!kept || kept.mtimeMs !== stat.mtimeMs) {
          kept = { mtimeMs: stat.mtimeMs, body: zlib.gzipSync(body) };
          compressed.set(file, kept);
        }
        body = kept.body;
        headers["Content-Encoding"] = "gzip";
      }
      headers["Content-Length"] = body.length;
      res.writeHead(200, headers).end(body);
      served.push({ path: rel, bytes: body.length, status: 200 });
    });
    s.listen(0, "127.0.0.1", () => resolve(s));
  });
}

async function launch() {
  // WebGL on SwiftShader, the page composited on the processor: the GL
  // compositor on SwiftShader instead holds a 1280x720 page to about 25 frames a second.
  const args = [
    "--disable-gpu", "--enable-unsafe-swiftshader", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-default-apps",
    // Sound waits for a gesture, as in a browser a player uses.
    "--autoplay-policy=document-user-activation-required",
  ];
  // Chromium refuses to start as root with its sandbox on; users are never root.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return puppeteer.launch({
    executablePath: findChromium(), headless: true, userDataDir, args,
    // Pop-ups stay blocked, as in every browser.
    ignoreDefaultArgs: ["--disable-popup-blocking"],
  });
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, "index.html")), `no web build in ${site}: run scripts/web`);
  server = await serve(site);
  origin = `http://127.0.0.1:${server.address().port}`;
  userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "stuntline-chromium-"));
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (userDataDir) fs.rmSync(userDataDir, { recursive: true, force: true });
});

/// Runs `fn(...args)` in the page as the page itself would, not as a
/// gesture of the player: the test's own calls must never lend the page the
/// user activation that lets it play sound or open pages.
async function inPage(page, fn, ...args) {
  page.cdp ??= await page.createCDPSession();
  const { result, exceptionDetails } = await page.cdp.send("Runtime.evaluate", {
    expression: `(${fn})(...${JSON.stringify(args)})`,
    awaitPromise: true, returnByValue: true, userGesture: false,
  });
  if (exceptionDetails) {
    throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
  }
  return result.value;
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitInPage(page, what, fn, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await inPage(page, fn).catch(() => false)) return;
    await pause(100);
  }
  assert.fail(`${what}: not reached in ${timeoutMs} ms`);
}

async function started(page) {
  await waitInPage(page, "the game started", () => window.stuntline !== undefined);
}

async function openGame(viewport, { query = "", prepare } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.warnings = [];
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
    if (m.type() === "warn" || m.type() === "warning") page.warnings.push(m.text());
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on("response", (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });
  if (prepare) await page.evaluateOnNewDocument(prepare);
  await page.goto(`${origin}/${query}`, { waitUntil: "load" });
  await started(page);
  return page;
}

async function dump(page) {
  return JSON.parse(await inPage(page, () => window.stuntline.dump()));
}

/// Polls the game's state until `want` holds; fails with the last state.
async function waitForState(page, what, want, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let state;
  while (Date.now() < end) {
    state = await dump(page);
    if (want(state)) return state;
    await pause(100);
  }
  assert.fail(`${what}: not reached in ${timeoutMs} ms; last state ${JSON.stringify(state)}`);
}

const onMenu = (s) => s.screen === "play" && s.visible.includes("play_btng") && s.visible.includes("more1");

/// Where a control of a screen's layout sits on the page, in CSS pixels.
function controlCentre(screen, name, viewport) {
  const control = layouts.screens[screen].find((c) => c.name === name);
  assert.ok(control, `no control ${name} on screen ${screen}`);
  return {
    x: ((control.x + control.w / 2) * viewport.width) / design.w,
    y: ((control.y + control.h / 2) * viewport.height) / design.h,
  };
}

async function tap(page, screen, name, viewport) {
  const at = controlCentre(screen, name, viewport);
  await page.touchscreen.tap(at.x, at.y);
}

async function click(page, screen, name, viewport) {
  const at = controlCentre(screen, name, viewport);
  await page.mouse.click(at.x, at.y);
}

/// Counts the colours of a PNG in the page (sampled), to tell a drawn screen from a blank one.
async function colours(page, png) {
  return inPage(page, async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4 * 7) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return { width: img.width, height: img.height, colours: seen.size };
  }, png.toString("base64"));
}

const sound = (page) => inPage(page, () => window.stuntline.sound());

/// Waits until the last half second of mixed sound is loud (music heard) or silent.
async function waitForSound(page, what, loud, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  let s;
  while (Date.now() < end) {
    s = await sound(page);
    if (s.state === "running" && (loud ? s.peak > 0.01 : s.peak === 0)) return s;
    await pause(100);
  }
  assert.fail(`${what}: not heard in ${timeoutMs} ms; last ${JSON.stringify(s)}`);
}

test("on a phone: a first visit small and quick, sound after the first touch, taps to level 1, two thumbs at once", async () => {
  served.length = 0;
  const page = await openGame(phone);
  try {
    // The canvas fills the viewport, at the device's pixel ratio.
    const canvas = await inPage(page, () => {
      const c = document.getElementById("canvas");
      const r = c.getBoundingClientRect();
      return { w: c.width, h: c.height, cssW: r.width, cssH: r.height };
    });
    assert.deepEqual(canvas, {
      w: phone.width * phone.deviceScaleFactor, h: phone.height * phone.deviceScaleFactor,
      cssW: phone.width, cssH: phone.height,
    });

    await waitForState(page, "the main menu with its buttons", onMenu);
    // The first visit: every file once (the service worker takes the
    // browser's copies), compressed; the first frame soon after navigation.
    await inPage(page, async () => {
      await navigator.serviceWorker.ready;
      while (!navigator.serviceWorker.controller) await new Promise((r) => setTimeout(r, 50));
    });
    const downloaded = served.reduce((sum, r) => sum + r.bytes, 0);
    const files = served.filter((r) => r.status === 200).map((r) => `${r.path} ${r.bytes}`).join(", ");
    const shown = await inPage(page, () => window.stuntline.screenTimes());
    const first = shown[0], menu = shown.find((s) => s.screen === "play");
    console.log(`first visit: ${downloaded} bytes downloaded gzip-compressed in ${served.length} ` +
      `responses (${files}); first frame (screen ${first.screen}) ${first.ms.toFixed(0)} ms after ` +
      `navigation, main menu ${menu.ms.toFixed(0)} ms (after the game's own 5.5 s of opening screens)`);
    assert.ok(downloaded <= firstVisitLimit, `the first visit downloads ${downloaded} bytes`);
    assert.ok(first.ms <= firstFrameLimitMs, `first frame ${first.ms} ms after navigation`);
    assert.equal(await inPage(page, () => window.stuntline.adverts()), "none", "adverts on the web");

    const png = await page.screenshot({ type: "png" });
    fs.mkdirSync(shots, { recursive: true });
    fs.writeFileSync(path.join(shots, "menu-phone.png"), png);
    const picture = await colours(page, png);
    assert.equal(picture.width, phone.width * phone.deviceScaleFactor);
    assert.ok(picture.colours >= 16, `the menu looks blank: ${JSON.stringify(picture)}`);

    // The music was asked for at 500 ms; held back, not one sample of it went by.
    assert.deepEqual(await sound(page), { state: "suspended", frames: 0, peak: 0 });
    // The first touch lets it out, from its start; mute and the volume work as on a desktop.
    await tap(page, "play", "mute_btn", phone);
    let state = await waitForState(page, "muted", (s) => s.mute === true);
    assert.equal(state.volume, 0);
    await waitForSound(page, "silence while muted", false);
    await tap(page, "play", "mute_btn", phone);
    state = await waitForState(page, "heard again", (s) => s.mute === false);
    assert.equal(state.volume, 1);
    await waitForSound(page, "the music", true);

    await tap(page, "play", "play_btng", phone);
    await waitForState(page, "the vehicle screen after a tap on play",
      (s) => s.screen === "test" && s.visible.includes("benb"));
    await tap(page, "test", "benb", phone);
    const level = await waitForState(page, "level 1 after a tap on the bike",
      (s) => s.screen === "level1" && s.run !== null && s.run.level === 1);
    assert.equal(level.vehicle, "bike");

    // One thumb holds up while the other leans back; lifting the leaning
    // thumb leaves up driving. The game's own record of the controls held
    // tells exactly what each finger holds; the chassis shows them acting.
    const up = controlCentre("level1", "upb", phone), left = controlCentre("level1", "leftb", phone);
    const chassis = async () => (await dump(page)).run.chassis;
    const held = async () => (await inPage(page, () => window.stuntline.held())).sort();
    const standing = await chassis();
    const thumbUp = await page.touchscreen.touchStart(up.x, up.y);
    await pause(400);
    const driven = await chassis();
    assert.deepEqual(await held(), ["upb"]);
    assert.ok(driven.vx > standing.vx + 3, `up did not drive: ${JSON.stringify([standing, driven])}`);
    // A short lean: held longer, the bike can loop over, and how far it
    // leans in a given wall time depends on how loaded the machine is.
    const thumbLeft = await page.touchscreen.touchStart(left.x, left.y);
    await pause(300);
    const both = await chassis();
    assert.deepEqual(await held(), ["leftb", "upb"], "the second finger took the first one's place");
    assert.ok(both.rotation < driven.rotation - 1,
      `the second finger's lean did nothing: ${JSON.stringify([driven, both])}`);
    // Still driving on, though crushing the first targets slows it for a moment.
    assert.ok(both.x > driven.x + 60, `up stopped when a second finger came: ${JSON.stringify([driven, both])}`);
    await thumbLeft.end();
    await pause(200);
    assert.deepEqual(await held(), ["upb"], "lifting the second finger let go of the first one's button");
    // Up still drives: the bike keeps the motor's pace (left to roll, it
    // loses half its speed in a second) and goes on along the course.
    const speeds = [];
    const from = await chassis();
    let to = from;
    for (const end = Date.now() + 900; Date.now() < end;) {
      to = await chassis();
      speeds.push(to.vx);
      await pause(50);
    }
    const mean = speeds.reduce((a, b) => a + b, 0) / speeds.length;
    assert.ok(mean > 5 && to.x > from.x + 200,
      `up stopped driving when the second finger lifted: mean speed ${mean.toFixed(2)}, ${JSON.stringify([from, to])}`);
    // The README's picture of the game on a phone, at half the device's pixels.
    fs.writeFileSync(path.join(shots, "level-phone.png"), await page.screenshot({
      type: "png", clip: { x: 0, y: 0, width: phone.width, height: phone.height, scale: 0.5 },
    }));
    await thumbUp.end();
    await waitInPage(page, "every button let go", () => window.stuntline.held().length === 0, 2000);
    assert.equal((await dump(page)).screen, "level1");

    // The page itself never moves: nothing to scroll, no menu on a long press.
    const still = await inPage(page, () => {
      const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.getElementById("canvas").dispatchEvent(e);
      const s = document.scrollingElement;
      return { menuRefused: e.defaultPrevented, scrolls: s.scrollHeight > innerHeight || s.scrollWidth > innerWidth };
    });
    assert.deepEqual(still, { menuRefused: true, scrolls: false });

    // Turned upright the game asks to be turned back; the canvas follows every turn.
    const turn = () => inPage(page, () => getComputedStyle(document.getElementById("turn")).display);
    const upright = { ...phone, width: phone.height, height: phone.width };
    for (const [viewport, hint] of [[upright, "flex"], [phone, "none"]]) {
      await page.setViewport(viewport);
      await waitInPage(page, `the canvas at ${viewport.width}x${viewport.height}`, new Function(
        `const c = document.getElementById("canvas");
         return c.width === ${viewport.width * viewport.deviceScaleFactor} &&
                c.height === ${viewport.height * viewport.deviceScaleFactor};`), 10000);
      assert.equal(await turn(), hint, `turn hint at ${viewport.width}x${viewport.height}`);
    }
  } finally {
    await page.close();
  }
});

/// The next page opened in the browser, and the address it was opened with.
function nextPageOpened() {
  return new Promise((resolve) => {
    const seen = async (target) => {
      if (target.type() !== "page") return;
      browser.off("targetcreated", seen);
      resolve(target);
    };
    browser.on("targetcreated", seen);
  });
}

test("more games opens its page in a new tab from the gesture itself, with pop-ups blocked", async () => {
  const address = moreGamesAddress();
  // On a phone the page going out of sight is a deactivate and the music
  // stops (the mobile rules); on a desktop it plays on.
  for (const [viewport, press, stopsMusic] of [[phone, tap, true], [desktop, click, false]]) {
    const page = await openGame(viewport);
    try {
      // Pop-ups are blocked here: a page opened without a gesture is refused.
      assert.equal(await inPage(page, () => window.open("about:blank") === null), true,
        "the browser lets pages open pop-ups at will");
      await waitForState(page, "the main menu with its buttons", onMenu);
      await press(page, "play", "mute_btn", viewport);
      await press(page, "play", "mute_btn", viewport);
      await waitForSound(page, "the music", true);

      const opened = nextPageOpened();
      await press(page, "play", "more1", viewport);
      const target = await Promise.race([opened, pause(5000).then(() => null)]);
      assert.ok(target, `no page opened from the more-games button at ${viewport.width}x${viewport.height}`);
      if (address) assert.equal(target.url(), address);
      await waitInPage(page, "the game out of sight", () => document.visibilityState === "hidden", 5000);
      await waitForSound(page, "the music out of sight", !stopsMusic);
      (await target.page())?.close();
      await page.bringToFront();
      await waitInPage(page, "the game in sight again", () => document.visibilityState === "visible", 5000);
      await waitForSound(page, "the music back in sight", true);
      assert.equal((await dump(page)).screen, "play");
    } finally {
      await page.close();
    }
  }
});

test("a level won is kept: level 2 stays open over a reload and a browser restart", async () => {
  // The phone's vibrator, listened to.
  const listen = () => {
    window.vibrations = [];
    navigator.vibrate = (ms) => { window.vibrations.push(ms); return true; };
  };
  let page = await openGame(phone, { prepare: listen });
  const levelTwoOpen = async (what) => {
    await waitForState(page, `${what}: the main menu`, onMenu);
    await tap(page, "play", "play_btng", phone);
    // The level buttons are extras, never listed as visible: the bike's button shows the screen is up.
    await waitForState(page, `${what}: the vehicle screen`, (s) => s.screen === "test" && s.visible.includes("benb"));
    await tap(page, "test", "levelsbike", phone);
    const select = await waitForState(page, `${what}: the level select`, (s) => s.screen === "selectl");
    await waitForState(page, `${what}: level 2 open`, (s) => s.screen === "selectl" && s.visible.includes("lopen2"), 3000)
      .catch(() => assert.fail(`${what}: level 2 is not open; ${JSON.stringify(select.visible)}`));
  };
  try {
    assert.equal(await inPage(page, () => window.stuntline.keepsProgress()), true);
    await waitForState(page, "the main menu", onMenu);
    await tap(page, "play", "play_btng", phone);
    await waitForState(page, "the vehicle screen", (s) => s.screen === "test" && s.visible.includes("benb"));
    await tap(page, "test", "benb", phone);
    await waitForState(page, "level 1", (s) => s.screen === "level1" && s.run !== null);
    assert.equal(await inPage(page, () => window.stuntline.autoplay()), true);
    await waitForState(page, "level 1 won", (s) => s.screen === "test1" && s.visible.includes("select_level"), 90000);
    assert.ok((await inPage(page, () => window.vibrations.length)) > 0, "the ride never vibrated the phone");
    await tap(page, "test1", "select_level", phone);
    await waitForState(page, "level 2 open after the win", (s) => s.screen === "selectl" && s.visible.includes("lopen2"));
    await inPage(page, () => window.stuntline.saved());

    await page.reload({ waitUntil: "load" });
    await started(page);
    await levelTwoOpen("after a reload");
    await page.close();

    await browser.close();
    browser = await launch();
    page = await openGame(phone);
    await levelTwoOpen("after a browser restart");
  } finally {
    await page.close();
  }
});

test("where the browser refuses storage, the game says so once and plays on", async () => {
  const refuse = () => {
    IDBFactory.prototype.open = function () {
      throw new DOMException("The operation is insecure.", "SecurityError");
    };
  };
  const page = await openGame(phone, { prepare: refuse });
  try {
    await waitForState(page, "the main menu", onMenu);
    assert.equal(await inPage(page, () => window.stuntline.keepsProgress()), false);
    await tap(page, "play", "play_btng", phone);
    await tap(page, "test", "benb", phone);
    await waitForState(page, "level 1", (s) => s.screen === "level1" && s.run !== null);
    const said = page.warnings.filter((w) => w.includes("keeps no saved progress"));
    assert.equal(said.length, 1, `warnings: ${JSON.stringify(page.warnings)}`);
  } finally {
    await page.close();
  }
});

test("?demo-ads shows the placeholder adverts", async () => {
  const page = await openGame(desktop, { query: "?demo-ads" });
  try {
    await waitForState(page, "the main menu", onMenu);
    await waitInPage(page, "the placeholder banner", () => window.stuntline.adverts().includes("banner"), 10000);
  } finally {
    await page.close();
  }
});

// A course link as the game makes one: a format byte, then the course's
// compact text deflated, in base64url.
function courseLink(levelFile) {
  const text = JSON.stringify(JSON.parse(fs.readFileSync(levelFile, "utf8")));
  return Buffer.concat([Buffer.from([1]), zlib.deflateRawSync(Buffer.from(text))]).toString("base64url");
}

test("a page opened on #course= rides that course, which the built-in driver finishes, then offers a copy to edit", async () => {
  const link = courseLink(path.join(root, "src", "world", "levels", "level1.json"));
  const page = await openGame(desktop, { query: `#course=${link}` });
  try {
    await waitForState(page, "the course's ride", (s) => s.screen === "courseride", 20000);
    assert.equal(await inPage(page, () => window.stuntline.autoplay()), true);
    await waitForState(page, "the course's win screen", (s) => s.screen === "coursewin", 40000);
    const offer = (await inPage(page, () => window.stuntline.shown())).find((c) => c.name === "cw_editcopy");
    assert.equal(offer && offer.text, "EDIT A COPY");
    // The button sits beside the win panel, at 612,386 and 168 by 44.
    await page.mouse.click(612 + 84, 386 + 22);
    await waitForState(page, "the editor", (s) => s.screen === "editor", 5000);
  } finally {
    await page.close();
  }
});

test("a refused #course= link is told on the menu, and the game goes on", async () => {
  const page = await openGame(desktop, { query: "#course=AAAA" });
  try {
    await waitForState(page, "the main menu", onMenu);
    const notice = async () =>
      (await inPage(page, () => window.stuntline.shown())).find((c) => c.name === "course_notice_text");
    const shown = await notice();
    assert.ok(shown, "no notice on the menu");
    assert.match(shown.text, /^CAN'T RIDE: course link: /);
    // Its OK button, inside the notice at the top of the menu.
    const notices = layouts.screens.play.find((c) => c.name === "course_notice");
    const ok = notices.children.find((c) => c.name === "course_notice_ok");
    await page.mouse.click(notices.x + ok.x + ok.w / 2, notices.y + ok.y + ok.h / 2);
    await waitInPage(page, "the notice dismissed",
      () => !window.stuntline.shown().some((c) => c.name === "course_notice_text"), 5000);
    await waitForState(page, "the menu as ever", onMenu);
  } finally {
    await page.close();
    // The refusal is also said on the console, as an error: expected here.
    for (let i = problems.length - 1; i >= 0; i--)
      if (problems[i].includes("; starting without it")) problems.splice(i, 1);
  }
});

test("a course's name is typed on the page's keyboard", async () => {
  const page = await openGame(desktop);
  try {
    await waitForState(page, "the main menu", onMenu);
    await click(page, "play", "editorb", desktop);
    await waitForState(page, "the editor", (s) => s.screen === "editor");
    await click(page, "editor", "ed_saveas", desktop);
    await waitForState(page, "the name screen", (s) => s.screen === "coursename");
    const text = async (name) =>
      ((await inPage(page, () => window.stuntline.shown())).find((c) => c.name === name) || {}).text;
    assert.equal(await text("cn_field"), "Course 1_");
    for (let i = 0; i < "Course 1".length; i++) await page.keyboard.press("Backspace");
    await page.keyboard.type("Big jump/2");  // the slash is refused as it is typed
    await waitInPage(page, "the name typed", () =>
      window.stuntline.shown().some((c) => c.name === "cn_field" && c.text === "Big jump2_"), 5000);
    await page.keyboard.press("Enter");
    await waitForState(page, "back in the editor", (s) => s.screen === "editor");
    assert.equal(await text("ed_message"), "SAVED AS Big jump2");
  } finally {
    await page.close();
  }
});

function summary(values) {
  const v = [...values].sort((a, b) => a - b);
  return {
    mean: v.reduce((a, b) => a + b, 0) / v.length,
    p95: v[Math.floor(0.95 * (v.length - 1))],
  };
}

test("after one visit the game plays offline", async () => {
  const page = await openGame(phone);
  try {
    await waitForState(page, "the main menu", (s) => s.screen === "play");
    // The worker has kept every file once it is active and controls the page.
    await inPage(page, async () => {
      await navigator.serviceWorker.ready;
      while (!navigator.serviceWorker.controller) await new Promise((r) => setTimeout(r, 50));
    });
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: "load" });
    await started(page);
    await waitForState(page, "the main menu, offline",
      (s) => s.screen === "play" && s.visible.includes("play_btng"));
  } finally {
    await page.setOfflineMode(false);
    await page.close();
  }
});

/// Frame cost in a level with the built-in driver playing: the game's own
/// loop (input, ticks, drawing) and the interval between display frames.
async function measureFrames(viewport) {
  const page = await openGame(viewport);
  try {
    await waitForState(page, "the main menu", (s) => s.screen === "play" && s.visible.includes("play_btng"));
    await click(page, "play", "play_btng", viewport);
    await waitForState(page, "the vehicle screen", (s) => s.screen === "test" && s.visible.includes("benb"));
    await click(page, "test", "benb", viewport);
    await waitForState(page, "level 1", (s) => s.screen === "level1" && s.run !== null);
    assert.equal(await inPage(page, () => window.stuntline.autoplay()), true);
    await pause(500);  // past the first pictures of the course
    await inPage(page, () => window.stuntline.frameStats(true));
    const intervals = await inPage(page, () => new Promise((resolve) => {
      const times = [];
      const step = (t) => {
        times.push(t);
        if (times.length < 181) requestAnimationFrame(step);
        else resolve(times.slice(1).map((v, i) => v - times[i]));
      };
      requestAnimationFrame(step);
    }));
    const loop = await inPage(page, () => window.stuntline.frameStats(false));
    // The software GL draws after the loop has handed it the frame: waiting
    // for it in each frame, just after the game's own callback, tells its share.
    const drawing = await inPage(page, () => new Promise((resolve) => {
      const canvas = document.getElementById("canvas");
      const gl = canvas.getContext("webgl2") || canvas.getContext("webgl");
      const spent = [];
      const step = () => {
        const t = performance.now();
        gl.finish();
        spent.push(performance.now() - t);
        if (spent.length < 120) requestAnimationFrame(step);
        else resolve(spent);
      };
      requestAnimationFrame(step);
    }));
    const state = await dump(page);
    assert.equal(state.screen, "level1", "the level was left while measuring");
    return { loop, interval: summary(intervals), drawing: summary(drawing) };
  } finally {
    await page.close();
  }
}

test("frame cost in a level at 800x480 and 1280x720", async (t) => {
  for (const [width, height] of [[800, 480], [1280, 720]]) {
    const m = await measureFrames({ width, height, deviceScaleFactor: 1 });
    const f = (v) => v.toFixed(2);
    const line = `${width}x${height}: loop mean ${f(m.loop.mean)} ms, p50 ${f(m.loop.p50)}, ` +
      `p95 ${f(m.loop.p95)}, max ${f(m.loop.max)} over ${m.loop.frames} frames; ` +
      `software GL finishing the frame mean ${f(m.drawing.mean)} ms, p95 ${f(m.drawing.p95)}; ` +
      `display frame interval mean ${f(m.interval.mean)} ms, p95 ${f(m.interval.p95)}`;
    t.diagnostic(line);
    console.log(`frame cost ${line}`);
  }
});

test("no page reported an error", () => {
  assert.deepEqual(problems, []);
});
