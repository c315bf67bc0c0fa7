<html>
<head><meta charset="utf-8"><title>Tavo-2000</title><meta http-equiv="refresh" content="0; url=index.asp"></head>
<body>
<p>Logged out: <span id="result"><% userLogout(); %></span></p>
<p><a id="login" href="index.asp">Log in</a></p>
</body>
</html>
