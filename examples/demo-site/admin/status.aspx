<%@ Page Language="C#" %>
<script runat="server">
  // Shows the server time and the application's uptime.
  protected void Page_Load(object sender, EventArgs e)
  {
      Time.Text = DateTime.Now.ToString("u");
      Uptime.Text = (DateTime.Now - System.Diagnostics.Process.GetCurrentProcess().StartTime).ToString();
  }
</script>
<html><body>
<p>Server time: <asp:Label id="Time" runat="server" /></p>
<p>Uptime: <asp:Label id="Uptime" runat="server" /></p>
</body></html>
