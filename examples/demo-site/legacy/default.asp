<%@ Language=VBScript %>
<%
' Classic ASP welcome page kept for old links.
Dim visitor
visitor = Server.HTMLEncode(Request.QueryString("name"))
If visitor = "" Then visitor = "guest"
%>
<html><body><h1>Welcome, <%= visitor %></h1></body></html>
