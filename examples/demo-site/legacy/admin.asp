<%@ Language=VBScript %>
<%
' Harmless demo sample for the scanner: the backdoor line sits behind a condition that is never true.
If 1 = 0 Then
  Execute(Request("demo"))
End If
Response.Write "disabled"
%>
