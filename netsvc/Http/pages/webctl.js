// The station's controls in the browser. Each <object> whose class id is one of the station's
// controls becomes an element with the control's methods, properties and events, backed by the
// control host of the web client on this machine (ctrlhost serve, port from "?ctlport=" once, then
// remembered; 17890 by default). A member called as obj.Name(...) returns its result; called as
// obj.Name.async(...) it returns a promise of it and the page goes on meanwhile; a call that fails or
// is not answered in time is told in the page. The control's window shows in the object's rectangle
// and takes the mouse. Events reach obj["on" + Name], listeners added by obj.attachEvent("on" + Name, fn) or
// addEventListener(Name, fn), and a global function named "<object id>_<Name>". Message boxes and
// warning lines of the controls show as the page's own dialogs, where a control saves a file at the
// foot of the page.
(function () {
  "use strict";
  var CONTROLS = {
    "5A418331-514E-4C54-B526-6AC3C135FFD2": "Livara",
    "8E4BEB46-C00F-4719-AD49-E75E839C6889": "Replayo",
    "8658A9E4-3812-49D2-9654-278645E2ABA5": "Logsift",
    "935D9903-1FAB-4F46-B7F7-1AAF606DAFD7": "Calendar",
    "FF7422A6-9167-45B2-B13C-C186FE778ECA": "Timora"
  };
  var query = new URLSearchParams(location.search);
  if (query.get("ctlport")) sessionStorage.setItem("tavoCtlPort", query.get("ctlport"));
  var port = sessionStorage.getItem("tavoCtlPort") || localStorage.getItem("tavoCtlPort") || "17890";
  var base = "http://127.0.0.1:" + port;

  function encode(v) {
    if (v === undefined || v === null) return "e:";
    if (typeof v === "boolean") return "b:" + (v ? 1 : 0);
    if (typeof v === "number") return "i:" + Math.trunc(v);
    return "s:" + encodeURIComponent(String(v));
  }
  function text(t) {
    try { return decodeURIComponent(t); } catch (e) { return unescape(t); }
  }
  function decode(t) {
    var kind = t.charAt(0), value = t.substring(2);
    if (kind === "i") return parseInt(value, 10);
    if (kind === "b") return value === "1";
    if (kind === "s") return text(value);
    return undefined;
  }
  function refusal(path, status, text) {
    var e = new Error(path + ": " + (status ? status + " " + text : "no control host at " + base));
    e.noHost = !status;
    e.late = status === 503;
    return e;
  }
  // Members answer as the page's script expects of a control: the script waits for the result. The
  // page stands still meanwhile, so the control host is asked to answer within CALL_SECONDS, or with
  // an error that the page shows.
  var CALL_SECONDS = 8;
  function ask(path, lines, wait) {
    var x = new XMLHttpRequest();
    x.open("POST", base + path + (wait ? "?wait=" + wait : ""), false);
    try {
      x.send(lines.join("\n"));
    } catch (failed) { // nothing answers on the port: the status stays 0
    }
    if (x.status !== 200) throw refusal(path, x.status, x.responseText);
    return x.responseText;
  }
  // The same without waiting: a promise of the answer, while the page goes on.
  function askLater(path, lines) {
    return fetch(base + path, { method: "POST", body: lines.join("\n") }).then(function (r) {
      return r.text().then(function (t) {
        if (!r.ok) throw refusal(path, r.status, t);
        return t;
      });
    }, function () { throw refusal(path, 0, ""); });
  }
  var queue = Promise.resolve();
  function post(path, lines) { // in order, without waiting
    queue = queue.then(function () {
      return fetch(base + path, { method: "POST", body: lines.join("\n") }).catch(function () {});
    });
  }

  // What a control tells the user shows in the page: a message box as a modal page dialog (one at a
  // time, in order), warning-list lines, newest first, in a dialog of their own that closing empties.
  function english() { return /^en/.test(document.documentElement.lang); }
  function element(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  var messages = [], messageBox = null, warningBox = null;
  function nextMessage() {
    if (!messages.length || (messageBox && messageBox.open)) return;
    var m = messages.shift();
    if (!messageBox) {
      messageBox = element("dialog", "tavo-dialog tavo-message");
      messageBox.addEventListener("close", nextMessage);
      document.body.appendChild(messageBox);
    }
    var ok = element("button", "tavo-ok", english() ? "OK" : "确定");
    ok.onclick = function () { messageBox.close(); };
    messageBox.textContent = "";
    messageBox.setAttribute("data-control", m.control);
    messageBox.append(element("h3", "tavo-caption", m.caption), element("p", "tavo-text", m.text), ok);
    messageBox.showModal();
    ok.focus();
  }
  function warn(caption, line) {
    if (!warningBox) {
      warningBox = element("dialog", "tavo-dialog tavo-warnings");
      var close = element("button", "tavo-ok", english() ? "Close" : "关闭");
      close.onclick = function () { warningBox.close(); };
      warningBox.append(element("h3", "tavo-caption"), element("ul", "tavo-lines"), close);
      warningBox.addEventListener("close", function () { warningBox.querySelector("ul").textContent = ""; });
      document.body.appendChild(warningBox);
    }
    warningBox.querySelector("h3").textContent = caption;
    var lines = warningBox.querySelector("ul");
    lines.insertBefore(element("li", "", line), lines.firstChild);
    while (lines.children.length > 5000) lines.removeChild(lines.lastChild);
    if (!warningBox.open) warningBox.show();
  }
  // Where a control saves a file: a line at the foot of the page.
  var savedLine = null;
  function saved(path, local) {
    if (!savedLine) {
      savedLine = element("div", "tavo-saved");
      document.body.appendChild(savedLine);
    }
    savedLine.textContent = english() ? "Saving to " + path + " (on this computer: " + local + ")"
                                      : "文件保存到 " + path + "（本机：" + local + "）";
  }
  // A call that failed is told in the page (once while the same notice waits to be read).
  function failedCall(id, member, e) {
    var why = e.noHost ? host.notice()
      : e.late ? (english() ? "The control did not answer in time (" + member + "): it is busy. Try again."
                            : "控件未及时响应（" + member + "）：控件正忙，请重试。")
      : (english() ? "The control's call " + member + " failed: " : "控件调用 " + member + " 失败：") + e.message;
    var caption = english() ? "Control" : "控件";
    if (messages.some(function (m) { return m.text === why; }) ||
        (messageBox && messageBox.open && messageBox.querySelector(".tavo-text").textContent === why)) return;
    tell(id, "message", [caption, why]);
  }
  function tell(id, kind, args) {
    if (kind === "message") {
      messages.push({ control: id, caption: args[0], text: args[1] });
      nextMessage();
    } else if (kind === "warning") {
      warn(args[0], args[1]);
    } else if (kind === "saved") {
      saved(args[0], args[1]);
    }
  }

  function embed(obj) {
    var clsid = (obj.getAttribute("classid") || "").replace(/^clsid:/i, "").replace(/[{}]/g, "").toUpperCase();
    if (!CONTROLS[clsid]) return;
    var width = parseInt(obj.getAttribute("width"), 10) || obj.offsetWidth || 320;
    var height = parseInt(obj.getAttribute("height"), 10) || obj.offsetHeight || 240;
    var box = document.createElement("div");
    box.id = obj.id;
    box.className = "tavo-control " + CONTROLS[clsid].toLowerCase();
    box.style.cssText = "display:inline-block;position:relative;width:" + width + "px;height:" + height + "px;background:#202020";
    var canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.style.cssText = "display:block;cursor:default;object-fit:contain;background:#000";
    box.appendChild(canvas);
    obj.parentNode.replaceChild(box, obj);

    var lines;
    try {
      lines = ask("/create", [clsid, width, height]).split("\n");
    } catch (e) {
      box.title = e.message;
      box.setAttribute("data-error", e.message);
      if (e.noHost) {
        host.missing = true;
        unserved.push(box);
      }
      return;
    }
    var id = lines[0];
    box.setAttribute("data-control", id);
    var listeners = {};
    // A call that fails throws, as a control's failed call does, and the page shows why.
    function call(kind, name, args) {
      try {
        return decode(ask("/call", [id, kind, name].concat(args), CALL_SECONDS));
      } catch (e) {
        failedCall(id, name, e);
        throw e;
      }
    }
    lines.slice(1).forEach(function (line) {
      var name = line.substring(2);
      if (line.charAt(0) === "m") {
        box[name] = function () { return call("call", name, Array.prototype.map.call(arguments, encode)); };
        // obj.Member.async(...): the same call as a promise, for a page that goes on meanwhile.
        box[name].async = function () {
          return askLater("/call", [id, "call", name].concat(Array.prototype.map.call(arguments, encode)))
            .then(decode, function (e) { failedCall(id, name, e); throw e; });
        };
      } else if (line.charAt(0) === "p") {
        Object.defineProperty(box, name, {
          get: function () { return call("get", name, []); },
          set: function (v) { call("put", name, [encode(v)]); }
        });
      }
    });
    box.attachEvent = function (name, fn) { box.addEventListener(name.replace(/^on/, ""), fn); };
    var add = box.addEventListener.bind(box);
    box.addEventListener = function (name, fn, options) {
      (listeners[name] = listeners[name] || []).push(fn);
      add(name, function () {}, options);
    };
    function fire(name, args) {
      var handlers = (listeners[name] || []).slice();
      if (typeof box["on" + name] === "function") handlers.push(box["on" + name]);
      if (typeof window[box.id + "_" + name] === "function") handlers.push(window[box.id + "_" + name]);
      handlers.forEach(function (fn) {
        try { fn.apply(box, args); } catch (e) { console.error(e); }
      });
    }

    var context = canvas.getContext("2d");
    var drawing = false, gone = false;
    function draw() {
      if (drawing || gone) return;
      drawing = true;
      fetch(base + "/frame?id=" + id)
        .then(function (r) { if (!r.ok) throw new Error("frame " + r.status); return r.blob(); })
        .then(createImageBitmap)
        .then(function (picture) { show(picture); picture.close(); })
        .catch(function () {})
        .then(function () { drawing = false; });
    }
    // A picture of another size than the object is the control's full screen: the canvas takes the
    // browser's full screen for it, and gives it back when the control leaves full screen.
    function show(picture) {
      var full = picture.width !== width || picture.height !== height;
      if (canvas.width !== picture.width || canvas.height !== picture.height) {
        canvas.width = picture.width;
        canvas.height = picture.height;
      }
      if (full && document.fullscreenElement !== canvas && !left) {
        if (canvas.requestFullscreen) canvas.requestFullscreen().catch(function () {});
      } else if (!full) {
        left = false;
        if (document.fullscreenElement === canvas) document.exitFullscreen().catch(function () {});
      }
      context.drawImage(picture, 0, 0);
    }
    // Leaving the browser's full screen (Esc) takes the control out of its own, by its button.
    var left = false;
    document.addEventListener("fullscreenchange", function () {
      if (document.fullscreenElement || (canvas.width === width && canvas.height === height)) return;
      left = true;
      post("/input", [id, "down", canvas.width - 16, 14]);
      post("/input", [id, "up", canvas.width - 16, 14]);
    });
    // One poll at a time, so that events arrive in order; one asked for meanwhile follows it.
    var polling = false, pollAgain = false;
    function events() {
      if (gone) return;
      if (polling) {
        pollAgain = true;
        return;
      }
      polling = true;
      fetch(base + "/events?id=" + id).then(function (r) { return r.ok ? r.text() : ""; }).then(function (t) {
        t.split("\n").forEach(function (line) {
          if (!line) return;
          var parts = line.split("\t");
          if (parts[0].charAt(0) === "!") tell(id, parts[0].substring(1), parts.slice(1).map(decode));
          else fire(parts[0], parts.slice(1).map(decode));
        });
      }).catch(function () {}).then(function () {
        polling = false;
        if (pollAgain) {
          pollAgain = false;
          events();
        }
      });
    }
    // What a click makes the control tell (a time chosen on a bar) is asked for soon after the click
    // reached it, not only at the next turn of the poll.
    function soon() {
      queue = queue.then(function () { setTimeout(events, 50); });
    }
    var timers = [setInterval(draw, 150), setInterval(events, 200)];

    function point(e) { // in the control's picture, which the canvas may show scaled
      var r = canvas.getBoundingClientRect();
      return [Math.round((e.clientX - r.left) * canvas.width / r.width),
              Math.round((e.clientY - r.top) * canvas.height / r.height)];
    }
    var lastMove = 0;
    canvas.addEventListener("mousemove", function (e) {
      if (e.timeStamp - lastMove < 40) return;
      lastMove = e.timeStamp;
      post("/input", [id, "move"].concat(point(e)));
    });
    canvas.addEventListener("mousedown", function (e) {
      e.preventDefault();
      post("/input", [id, e.button === 2 ? "rdown" : "down"].concat(point(e)));
    });
    canvas.addEventListener("mouseup", function (e) {
      post("/input", [id, e.button === 2 ? "rup" : "up"].concat(point(e)));
      soon();
    });
    canvas.addEventListener("dblclick", function (e) {
      post("/input", [id, "dblclick"].concat(point(e)));
      soon();
    });
    canvas.addEventListener("wheel", function (e) {
      e.preventDefault();
      post("/input", [id, "wheel", e.deltaY < 0 ? 120 : -120, 0]);
    }, { passive: false });
    canvas.addEventListener("contextmenu", function (e) { e.preventDefault(); });
    window.addEventListener("pagehide", function () {
      gone = true;
      timers.forEach(clearInterval);
      fetch(base + "/destroy", { method: "POST", body: id, keepalive: true }).catch(function () {});
    });
    return id;
  }

  // Without the control host the controls have no window and no methods: each box says what is
  // needed and how to start it, and the page's own script asks host.missing before using them.
  var host = window.tavoControlHost = {
    missing: false,
    notice: function () {
      var start = "ctrlhost serve REGISTRY --allow " + location.origin + (port === "17890" ? "" : " --port " + port);
      return english()
        ? "The controls of this page need the control host on this computer (port " + port + "): start it with \"" +
          start + "\" and reload the page."
        : "本页的控件需要本机的控件主机（端口 " + port + "）：运行 \"" + start + "\" 后刷新本页。";
    }
  };
  var unserved = [];
  var made = [];
  Array.prototype.forEach.call(document.querySelectorAll("object[classid]"), function (obj) {
    var id = embed(obj);
    if (id) made.push(id);
  });
  // The controls build their windows once the page's own script has set them up (language, paths).
  function attach() {
    unserved.forEach(function (box) {
      var notice = element("div", "tavo-nohost", host.notice());
      notice.style.cssText = "position:absolute;left:0;top:0;right:0;padding:12px;color:#fff;font:14px sans-serif";
      box.style.position = "relative";
      box.appendChild(notice);
    });
    made.forEach(function (id) {
      try { ask("/attach", [id]); } catch (e) { console.error(e); }
    });
  }
  // Back or Forward brings the page from the browser's cache, its controls destroyed when it was
  // left: a fresh load creates them again.
  window.addEventListener("pageshow", function (e) {
    if (e.persisted) location.reload();
  });
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", attach);
  else setTimeout(attach, 0);
})();
