// The browser build (build/web) played in Debian's Chromium: at a phone's
// viewport with touch, the game reaches its menu, draws it, and taps move it
// on to a level; then the cost of a frame in a level is measured at two
// desktop sizes. The game's state is read through window.stuntline.dump().
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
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

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".data": "application/octet-stream", ".json": "application/json",
  ".webmanifest": "application/manifest+json", ".png": "image/png", ".svg": "image/svg+xml",
};

let server, origin, browser, userDataDir;
const problems = [];  // every error the pages report, from start to end

function findChromium() {
  if (process.env.STUNTLINE_CHROMIUM) return process.env.STUNTLINE_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch { /* not this one */ }
  }
  throw new Error("no chromium on PATH (apt-get install chromium, or set STUNTLINE_CHROMIUM)");
}

function serve(dir) {
  return new Promise((resolve) => {
    const s = http.createServer((req, res) => {
      const url = new URL(req.url, "http://127.0.0.1");
      const rel = decodeURIComponent(url.pathname).replace(/^\/+/, "") || "index.html";
      const file = path.resolve(dir, rel);
      if (!file.startsWith(path.resolve(dir) + path.sep) || !fs.existsSync(file) ||
          !fs.statSync(file).isFile()) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, {
        "Content-Type": types[path.extname(file)] || "application/octet-stream",
        "Cache-Control": "no-cache",
      });
      fs.createReadStream(file).pipe(res);
    });
    s.listen(0, "127.0.0.1", () => resolve(s));
  });
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, "index.html")), `no web build in ${site}: run scripts/web`);
  server = await serve(site);
  origin = `http://127.0.0.1:${server.address().port}`;
  userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "stuntline-chromium-"));
  // WebGL on SwiftShader, the page composited on the processor: the GL
  // compositor on SwiftShader instead holds a 1280x720 page to about 25 frames a second.
  const args = [
    "--disable-gpu", "--enable-unsafe-swiftshader", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-default-apps",
  ];
  // Chromium refuses to start as root with its sandbox on; users are never root.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({
    executablePath: findChromium(), headless: true, userDataDir, args,
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (userDataDir) fs.rmSync(userDataDir, { recursive: true, force: true });
});

async function openGame(viewport) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on("response", (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });
  await page.goto(`${origin}/`, { waitUntil: "load" });
  await page.waitForFunction(() => window.stuntline !== undefined, { timeout: 30000 });
  return page;
}

async function dump(page) {
  return JSON.parse(await page.evaluate(() => window.stuntline.dump()));
}

/// Polls the game's state until `want` holds; fails with the last state.
async function waitForState(page, what, want, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let state;
  while (Date.now() < end) {
    state = await dump(page);
    if (want(state)) return state;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`${what}: not reached in ${timeoutMs} ms; last state ${JSON.stringify(state)}`);
}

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

/// Counts the colours of a PNG in the page (sampled), to tell a drawn screen from a blank one.
async function colours(page, png) {
  return page.evaluate(async (b64) => {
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

test("on a phone the menu is drawn and taps lead to level 1", async () => {
  const page = await openGame(phone);
  try {
    // The canvas fills the viewport, at the device's pixel ratio.
    const canvas = await page.evaluate(() => {
      const c = document.getElementById("canvas");
      const r = c.getBoundingClientRect();
      return { w: c.width, h: c.height, cssW: r.width, cssH: r.height };
    });
    assert.deepEqual(canvas, {
      w: phone.width * phone.deviceScaleFactor, h: phone.height * phone.deviceScaleFactor,
      cssW: phone.width, cssH: phone.height,
    });

    await waitForState(page, "the main menu with its play button",
      (s) => s.screen === "play" && s.visible.includes("play_btng"));
    const png = await page.screenshot({ type: "png" });
    fs.mkdirSync(shots, { recursive: true });
    fs.writeFileSync(path.join(shots, "menu-phone.png"), png);
    const picture = await colours(page, png);
    assert.equal(picture.width, phone.width * phone.deviceScaleFactor);
    assert.ok(picture.colours >= 16, `the menu looks blank: ${JSON.stringify(picture)}`);

    await tap(page, "play", "play_btng", phone);
    await waitForState(page, "the vehicle screen after a tap on play",
      (s) => s.screen === "test" && s.visible.includes("benb"));
    await tap(page, "test", "benb", phone);
    const level = await waitForState(page, "level 1 after a tap on the bike",
      (s) => s.screen === "level1" && s.run !== null && s.run.level === 1);
    assert.equal(level.vehicle, "bike");

    // The page itself never moves: nothing to scroll, no menu on a long press.
    const still = await page.evaluate(() => {
      const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.getElementById("canvas").dispatchEvent(e);
      const s = document.scrollingElement;
      return { menuRefused: e.defaultPrevented, scrolls: s.scrollHeight > innerHeight || s.scrollWidth > innerWidth };
    });
    assert.deepEqual(still, { menuRefused: true, scrolls: false });

    // Turned upright the game asks to be turned back; the canvas follows every turn.
    const turn = () => page.evaluate(() => getComputedStyle(document.getElementById("turn")).display);
    const upright = { ...phone, width: phone.height, height: phone.width };
    for (const [viewport, hint] of [[upright, "flex"], [phone, "none"]]) {
      await page.setViewport(viewport);
      await page.waitForFunction((w, h) => {
        const c = document.getElementById("canvas");
        return c.width === w && c.height === h;
      }, { timeout: 10000 }, viewport.width * viewport.deviceScaleFactor,
      viewport.height * viewport.deviceScaleFactor);
      assert.equal(await turn(), hint, `turn hint at ${viewport.width}x${viewport.height}`);
    }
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
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      while (!navigator.serviceWorker.controller) await new Promise((r) => setTimeout(r, 50));
    });
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: "load" });
    await page.waitForFunction(() => window.stuntline !== undefined, { timeout: 30000 });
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
    await page.evaluate(() => window.stuntline.dump());
    const click = async (screen, name) => {
      const at = controlCentre(screen, name, viewport);
      await page.mouse.click(at.x, at.y);
    };
    await click("play", "play_btng");
    await waitForState(page, "the vehicle screen", (s) => s.screen === "test" && s.visible.includes("benb"));
    await click("test", "benb");
    await waitForState(page, "level 1", (s) => s.screen === "level1" && s.run !== null);
    assert.equal(await page.evaluate(() => window.stuntline.autoplay()), true);
    await new Promise((r) => setTimeout(r, 500));  // past the first pictures of the course
    await page.evaluate(() => window.stuntline.frameStats(true));
    const intervals = await page.evaluate(() => new Promise((resolve) => {
      const times = [];
      const step = (t) => {
        times.push(t);
        if (times.length < 181) requestAnimationFrame(step);
        else resolve(times.slice(1).map((v, i) => v - times[i]));
      };
      requestAnimationFrame(step);
    }));
    const loop = await page.evaluate(() => window.stuntline.frameStats(false));
    // The software GL draws after the loop has handed it the frame: waiting
    // for it in each frame, just after the game's own callback, tells its share.
    const drawing = await page.evaluate(() => new Promise((resolve) => {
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
