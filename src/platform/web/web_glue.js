// The game's side of the page, inside the module: the saved progress and
// settings kept in the browser's IndexedDB, web pages opened from the
// gesture that asked for them, the sound let out at the first gesture, and
// what the page reports of the browser. The game reaches it as
// Module.stuntlineGlue (browser_main.cpp); the page's tests read a little of
// it through window.stuntline.

Module["stuntlineGlue"] = (function () {
  "use strict";
  // The game keeps its progress and settings under this directory
  // (browser_main.cpp's kSavesDir); IDBFS mirrors it into IndexedDB.
  const savesDir = "/save";
  const savesDependency = "stuntline-saves";

  // --- Saved progress and settings ----------------------------------------

  let keeping = false;  // IndexedDB holds the saves
  let refusalSaid = false;
  let syncing = false;
  let syncAgain = false;
  let failedLast = false;  // the last copy to IndexedDB failed
  let stamp = 0;
  let settledWaiters = [];

  function refused(why) {
    keeping = false;
    if (refusalSaid) return;
    refusalSaid = true;
    const text = why && why.message ? why.message : String(why || "refused");
    // A warning, not an error: the game plays on, only without keeping progress.
    console.warn(`stuntline: this browser keeps no saved progress for the game (${text}); ` +
      "it plays on, and what is won lasts until the page is closed");
  }

  function settle() {
    if (syncing) return;
    const waiters = settledWaiters;
    settledWaiters = [];
    for (const w of waiters) w();
  }

  function sync() {
    if (!keeping) return settle();
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, (err) => {
      syncing = false;
      // A file removed while the copy ran fails it once; the next copy
      // starts over from the directory as it is now. Failing twice running,
      // the database is taken as refused.
      if (err && failedLast) refused(err);
      failedLast = !!err;
      if (err && keeping) syncAgain = true;
      if (syncAgain && keeping) {
        syncAgain = false;
        sync();
        return;
      }
      syncAgain = false;
      settle();
    });
  }

  // Opens the saves' database once as a probe: IDBFS itself cannot tell a
  // refusal (a private window) from success, and stops the page on a
  // browser that has no IndexedDB at all.
  function probe(done) {
    let answered = false;
    const answer = (ok, why) => {
      if (answered) return;
      answered = true;
      clearTimeout(timer);
      done(ok, why);
    };
    const timer = setTimeout(() => answer(false, "IndexedDB did not answer"), 5000);
    try {
      const db = typeof indexedDB !== "undefined" ? indexedDB : null;
      if (!db) return answer(false, "no IndexedDB");
      const request = db.open(savesDir);
      request.onsuccess = () => {
        request.result.close();
        answer(true);
      };
      request.onerror = (e) => {
        e.preventDefault();
        answer(false, request.error || "IndexedDB refused");
      };
      request.onblocked = () => answer(false, "IndexedDB is blocked");
    } catch (e) {
      answer(false, e);
    }
  }

  // Before the game starts: the saves directory, filled from IndexedDB.
  function mountSaves() {
    FS.mkdir(savesDir);
    addRunDependency(savesDependency);
    probe((ok, why) => {
      if (!ok) {
        refused(why);
        removeRunDependency(savesDependency);
        return;
      }
      FS.mount(IDBFS, {}, savesDir);
      FS.syncfs(true, (err) => {
        keeping = !err;
        if (err) refused(err);
        removeRunDependency(savesDependency);
      });
    });
  }
  Module["preRun"] = [].concat(Module["preRun"] || [], [mountSaves]);

  // A record file was written or removed: on to IndexedDB. IDBFS copies a
  // file whose time changed, so each save gets a later time than the last.
  function saved(file) {
    stamp = Math.max(Date.now(), stamp + 1);
    try {
      FS.utime(file, stamp, stamp);
    } catch (e) {
      // Removed: nothing to stamp, the sync removes it from the database.
    }
    sync();
  }

  // --- Web pages opened from a gesture ------------------------------------

  // Pop-up blockers let a page open another only inside the handler of a
  // gesture that grants it (a key going down, a mouse button going down, a
  // finger lifting). The game hears of a press in its own frame, later, so
  // the page hands it the gesture's input from inside the handler; what the
  // game opens there opens at once, or at the finger's lift.
  const granting = new Set(["keydown", "mousedown", "touchend"]);
  let page = 0;
  let pendingUrl = null;
  let delivering = false;  // a gesture's input is being delivered to the game

  function openPending() {
    const address = pendingUrl;
    pendingUrl = null;
    // The new page gets no hold on this one.
    window.open(address, "_blank", "noopener");
  }

  // Asked for while a gesture's input is delivered, the page is opened by
  // the handler once the game's code has returned (opening it in the middle
  // could bring the page's own events, it going out of sight, into it);
  // asked for at another time, as soon as the game's code has returned,
  // which the browser allows shortly after a gesture.
  function openUrl(address) {
    if (delivering) {
      pendingUrl = address;
    } else {
      pendingUrl = null;
      setTimeout(() => window.open(address, "_blank", "noopener"), 0);
    }
  }

  // --- Sound --------------------------------------------------------------

  // Browsers hold sound back until a gesture. Until then the mixer runs no
  // samples at all, so the music the game asked for starts from its start.
  // The page makes the audio context itself, before SDL would, so that only
  // a gesture that may start it tries to (SDL's own tries, at the first
  // touch of a finger, are refused with a warning each).
  function holdSound() {
    const Context = typeof AudioContext !== "undefined" ? AudioContext :
      typeof webkitAudioContext !== "undefined" ? webkitAudioContext : null;
    if (!Context) return;
    Module["SDL2"] = Module["SDL2"] || {};
    if (!Module["SDL2"].audioContext) Module["SDL2"].audioContext = new Context();
  }
  Module["preRun"] = [].concat(Module["preRun"] || [], [holdSound]);

  function letSoundOut() {
    const context = Module["SDL2"] && Module["SDL2"].audioContext;
    if (context && context.state !== "running" && context.state !== "closed") context.resume();
  }

  // What the page's tests read of the sound: the audio context's state, the
  // sample frames mixed so far and the loudest sample of the last half second.
  const meter = { frames: 0, peaks: [] };
  function meterSound() {
    const node = Module["SDL2"] && Module["SDL2"].audio && Module["SDL2"].audio.scriptProcessorNode;
    if (!node || !node.onaudioprocess) return;
    const mix = node.onaudioprocess;
    node.onaudioprocess = (e) => {
      mix(e);
      const out = e.outputBuffer;
      let peak = 0;
      for (let c = 0; c < out.numberOfChannels; c++) {
        const samples = out.getChannelData(c);
        for (let i = 0; i < samples.length; i++) peak = Math.max(peak, Math.abs(samples[i]));
      }
      meter.frames += out.length;
      meter.peaks.push(peak);
      const kept = Math.ceil((out.sampleRate / 2) / out.length);
      if (meter.peaks.length > kept) meter.peaks.splice(0, meter.peaks.length - kept);
    };
  }

  function sound() {
    const context = Module["SDL2"] && Module["SDL2"].audioContext;
    return {
      state: context ? context.state : "none",
      frames: meter.frames,
      peak: meter.peaks.length ? Math.max(...meter.peaks) : 0,
    };
  }

  function onGesture(e) {
    if (!page) return;
    delivering = true;
    try {
      Module["_stuntline_input"](page);
    } finally {
      delivering = false;
    }
    if (granting.has(e.type)) {
      if (pendingUrl !== null) openPending();
      letSoundOut();
    } else if (e.type === "touchcancel") {
      pendingUrl = null;  // the finger never lifted: no gesture came
    }
  }

  // Once the game runs: the gesture handlers, after SDL's own (theirs sit
  // on the canvas and the document, these on the window, so the event has
  // reached SDL's queue when they run).
  function started(p) {
    page = p;
    const gestures = ["touchstart", "touchend", "touchcancel", "mousedown", "mouseup", "keydown", "keyup"];
    for (const type of gestures)
      window.addEventListener(type, onGesture);
    meterSound();
  }

  // --- Typed text -----------------------------------------------------------
  // While the game takes typed text (a course's name), a field of the page's
  // own has the focus, so a phone brings up its on-screen keyboard; what is
  // typed there goes to the game, and not also to SDL's keyboard handlers.
  // Escape still reaches SDL: it is the back key.

  let field = null;

  function sendText() {
    if (!field || !page) return;
    const text = field.value;
    field.value = "";
    if (!text) return;
    const pointer = stringToNewUTF8(text);
    try {
      Module["_stuntline_type"](page, pointer);
    } finally {
      Module["_free"](pointer);
    }
  }

  function textInput(on) {
    if (!on) {
      if (field) {
        const f = field;
        field = null;
        f.blur();
        f.remove();
      }
      return;
    }
    if (field) return;
    field = document.createElement("input");
    field.type = "text";
    field.autocomplete = "off";
    field.spellcheck = false;
    field.setAttribute("autocapitalize", "off");
    field.setAttribute("enterkeyhint", "done");
    field.setAttribute("aria-label", "course name");
    // Out of sight but focusable; 16px type keeps phones from zooming in.
    field.style.cssText =
      "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;border:0;padding:0;font-size:16px";
    field.addEventListener("keydown", (e) => {
      if (e.key === "Escape") return;
      e.stopPropagation();
      if (e.isComposing || !page) return;
      if (e.key === "Enter" || (e.key === "Backspace" && field.value === "")) {
        e.preventDefault();
        Module["_stuntline_text_key"](page, e.key === "Enter" ? 1 : 0);
      }
    });
    for (const type of ["keypress", "keyup"])
      field.addEventListener(type, (e) => { if (e.key !== "Escape") e.stopPropagation(); });
    // Composed text (an input method) goes once it is done.
    field.addEventListener("input", (e) => { if (!e.isComposing) sendText(); });
    field.addEventListener("compositionend", sendText);
    // A tap on the game's canvas takes the focus; the field takes it back.
    field.addEventListener("blur", () => setTimeout(() => { if (field) field.focus(); }, 0));
    document.body.appendChild(field);
    field.focus();
  }

  // --- The browser --------------------------------------------------------

  function flag(name) {
    switch (name) {
      case "coarsePointer":
        return matchMedia("(pointer: coarse)").matches;
      case "demoAds":
        return new URLSearchParams(location.search).has("demo-ads");
      case "vibration":
        return typeof navigator.vibrate === "function" && matchMedia("(pointer: coarse)").matches;
      default:
        return false;
    }
  }

  // The processor as the browser tells it, in the names a native build uses.
  function architecture() {
    const said = `${navigator.platform || ""} ${navigator.userAgent || ""}`;
    if (/\b(aarch64|arm64|armv\w*|arm)\b/i.test(said)) return "ARM";
    if (/\b(x86_64|x64|amd64|win64|wow64)\b/i.test(said)) return "x86_64";
    if (/\b(i[3-6]86|x86|win32)\b/i.test(said)) return "x86";
    return "unknown";
  }

  return {
    saved, openUrl, started, flag, architecture, sound, textInput,
    // Resolves once every save so far has reached IndexedDB (or cannot).
    settled: () => new Promise((resolve) => {
      settledWaiters.push(resolve);
      settle();
    }),
    keeping: () => keeping,
  };
})();
