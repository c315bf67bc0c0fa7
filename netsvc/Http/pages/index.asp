<html>
<head><meta charset="utf-8"><title>Tavo-2000</title></head>
<body>
<h1>Tavo-2000</h1>
<form method="POST" action="index.asp">
<p>User <input id="user" name="user" type="text"></p>
<p>Password <input id="password" name="password" type="password"></p>
<p><input id="login" type="submit" value="Log in"></p>
</form>
<% if (REQUEST_METHOD == "POST") {
  VykWebShow("<p>Login result: <span id='result'>");
  userLogin(user, password, SERVER_ADDR, SERVER_PORT);
  VykWebShow("</span></p>");
} %>
<script>
// The login result in words beside its number.
(function () {
  var result = document.getElementById("result");
  if (!result) return;
  var words = {"0": "logged in", "40": "wrong user name or password", "37": "too many failed logins, try again later",
               "10": "no free session", "20": "no session (reload the page)"}[result.textContent.trim()];
  if (!words) return;
  var said = document.createElement("span");
  said.id = "said";
  said.textContent = ": " + words;
  result.parentNode.appendChild(said);
})();
</script>
<p>0: logged in; 40: wrong user name or password; 37: too many failed logins, try again later; 10: no free session; 20: no session (reload the page).</p>
<p><a id="session" href="session.asp">Session</a></p>
<p><a id="live" href="live.htm">Live view</a> <a id="playback" href="playback.htm">Playback</a> <a id="logs" href="logs.htm">Logs</a></p>
</body>
</html>
