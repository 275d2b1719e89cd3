<%@ page contentType="text/html;charset=UTF-8" import="java.util.*" %>
<%-- Lists the request headers: a harmless diagnostics page of the demo site. --%>
<html><body>
<h1>Request headers</h1>
<table>
<%
  Enumeration<String> names = request.getHeaderNames();
  while (names.hasMoreElements()) {
    String n = names.nextElement();
%>
  <tr><td><%= n.replace("<", "&lt;") %></td><td><%= String.valueOf(request.getHeader(n)).replace("<", "&lt;") %></td></tr>
<% } %>
</table>
</body></html>
