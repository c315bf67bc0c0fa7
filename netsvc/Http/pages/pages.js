// The station's control pages: the language (?lang=enu for English, Chinese otherwise), the links
// between the pages and the login of the controls to the station's device service.
var tavo = (function () {
  "use strict";
  var query = new URLSearchParams(location.search);
  var english = query.get("lang") === "enu";
  function keep(href) { // the language and the control host's port go along to the next page
    var u = new URL(href, location.href);
    ["lang", "ctlport", "devport", "user"].forEach(function (k) { if (query.get(k)) u.searchParams.set(k, query.get(k)); });
    return u.pathname + u.search;
  }
  document.documentElement.lang = english ? "en" : "zh-CN";
  Array.prototype.forEach.call(document.querySelectorAll("[data-en]"), function (e) {
    var t = english ? e.getAttribute("data-en") : e.getAttribute("data-zh");
    if (e.tagName === "INPUT") e.value = t; else e.textContent = t;
  });
  Array.prototype.forEach.call(document.querySelectorAll("a.nav"), function (a) { a.href = keep(a.getAttribute("href")); });
  var port = document.getElementById("devport"), user = document.getElementById("devuser");
  if (port && query.get("devport")) port.value = query.get("devport");
  if (user && query.get("user")) user.value = query.get("user");
  function status(zh, en) {
    var s = document.getElementById("status");
    if (s) s.textContent = english ? en : zh;
  }
  // The line of the last login, which a notice of the page (a wrong field, a refusal) replaces until
  // the next action goes through.
  var sessionLine = ["", ""];
  // What the device's error codes mean, for the page's own lines.
  var reasons = {
    1: ["用户名或密码错误", "wrong user name or password"],
    3: ["通道错误", "no such channel"],
    4: ["没有权限", "no right"],
    7: ["连接失败", "the station cannot be reached"],
    10: ["超时", "no answer in time"],
    12: ["未登录", "not logged in"],
    17: ["参数错误", "wrong parameters"],
    23: ["不支持", "not supported"],
    35: ["该时间没有录像", "nothing recorded then"],
    39: ["该用户已不存在", "the account no longer exists"],
    91: ["设备拒绝", "the station refused"]
  };
  function reason(code) {
    var r = reasons[code];
    var words = r ? (english ? r[1] : r[0]) : "";
    return (words ? words + ", " : "") + (english ? "error " : "错误 ") + code;
  }
  return {
    english: english,
    reason: reason,
    language: english ? 1 : 0,
    status: status,
    // An action went through: a notice left by an earlier one gives way to the login's line.
    settled: function () { status(sessionLine[0], sessionLine[1]); },
    // Logs the controls in to the station that served the page; the password is not kept.
    login: function (controls) {
      var password = document.getElementById("devpassword"), typed = password.value;
      password.value = "";
      if (window.tavoControlHost && window.tavoControlHost.missing) {
        var notice = window.tavoControlHost.notice();
        status(notice, notice);
        document.body.setAttribute("data-login", "nohost");
        return false;
      }
      var refused = null;
      var ok = controls.every(function (c) {
        if (c.Login(location.hostname, parseInt(port.value, 10), user.value, typed) >= 0) return true;
        refused = c;
        return false;
      });
      // A refusal says why (a wrong password, a back-off, no answer) in the page's own words.
      var why = refused ? reason(refused.GetError()) : "";
      sessionLine = ok ? ["已登录", "Logged in"] : ["登录失败（" + why + "）", "Login failed (" + why + ")"];
      status(sessionLine[0], sessionLine[1]);
      document.body.setAttribute("data-login", ok ? "ok" : "failed");
      return ok;
    },
    // A search field's text checked before the search; false after the status line named the field
    // and what it takes. Kinds: "channel" (1 to 64), "day" (year-month-day), "time" (day and
    // hours:minutes:seconds).
    field: function (zhName, enName, kind, text) {
      var t = String(text).trim(), ok;
      if (kind === "channel") {
        ok = /^\d{1,2}$/.test(t) && +t >= 1 && +t <= 64;
      } else {
        var m = /^(\d{4})-(\d{2})-(\d{2})(?: (\d{2}):(\d{2}):(\d{2}))?$/.exec(t);
        ok = !!m && (kind === "time") === (m[4] !== undefined);
        if (ok) {
          var d = new Date(+m[1], +m[2] - 1, +m[3], +(m[4] || 0), +(m[5] || 0), +(m[6] || 0));
          ok = d.getFullYear() === +m[1] && d.getMonth() === +m[2] - 1 && d.getDate() === +m[3] &&
               d.getHours() === +(m[4] || 0) && d.getMinutes() === +(m[5] || 0) && d.getSeconds() === +(m[6] || 0);
        }
      }
      if (ok) return true;
      var takes = kind === "channel" ? ["1 到 64 的数字", "a number from 1 to 64"]
        : kind === "day" ? ["年-月-日，如 2026-01-31", "year-month-day, e.g. 2026-01-31"]
        : ["年-月-日 时:分:秒，如 2026-01-31 08:00:00", "year-month-day hours:minutes:seconds, e.g. 2026-01-31 08:00:00"];
      status(zhName + "无效：请输入" + takes[0], enName + " is not valid: enter " + takes[1]);
      return false;
    },
    pad: function (n) { return (n < 10 ? "0" : "") + n; },
    day: function (d) { return d.getFullYear() + "-" + tavo.pad(d.getMonth() + 1) + "-" + tavo.pad(d.getDate()); }
  };
})();
