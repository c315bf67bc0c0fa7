<html>
<head><title>Tavo-2000 session</title></head>
<body>
<h1>Session</h1>
<p>User: <span id="info"><% getUserInfo(); %></span></p>
<p>Date: <span id="date"><% currDate(); %></span></p>
<p><a href="index.asp">Log in</a></p>
</body>
</html>
