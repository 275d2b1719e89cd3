// qz-test-libs: qz_engine
// The start and end segments of a larger server page, as a planted backdoor
// sits in one: returned only when their blocks stand on their own.
#include "engine/page_edges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

// Passes the engine the first and the last min(k, size) bytes of the page as two windows, plus the
// whole size, so that it can tell whether the windows overlap or leave a gap. The returned views
// are copied into strings so they can be compared with the expected segments.
std::vector<std::string> segments(const std::string& page, PageCode code) {
  // With k at 4096, a file of at most 4096 bytes gives both windows the whole file, and a longer
  // file gives windows that start at byte 0 and end at its last byte.
  const size_t k = 4096;
  std::string_view f = page;
  std::vector<std::string_view> got =
      ServerPageEdgeSegments(f.substr(0, std::min(k, f.size())), f.substr(f.size() - std::min(k, f.size())),
                             f.size(), k, code);
  return {got.begin(), got.end()};
}

TEST(PageEdges, SegmentsOfALargerJspPage) {
  // A page of 7 KB whose code opens a loop in one block and closes it in a later one.
  std::string rows;
  // The rows push the page past the window size, so the loop opened before them lies in the head
  // window and its closing block lies in the tail window.
  for (int i = 0; i < 120; ++i) rows += "<tr><td>row " + std::to_string(i) + " of the listing</td></tr>\n";
  // The directive holds no code. The loop's "{" stays open until the "<% } %>" after the rows, so
  // no block between them stands on its own.
  const std::string page = "<%@ page contentType=\"text/html\" %>\n<html><body><table>\n<% for (Item it : items) { %>\n" +
                           rows + "<% } %>\n</table></body></html>\n";
  const std::string shell =
      "<%@ page import=\"java.io.*\" %><% String c = request.getParameter(\"c\"); if (c != null) { "
      "Runtime.getRuntime().exec(c); } %>";
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> want;
  };
  // Each case lists the expected segments in file order, and an empty list means nothing is
  // returned. In "planted before", the head segment runs through the shell and the directive and
  // stops before the loop block, whose brace stays open.
  const Case cases[] = {
      {"appended after the page", page + shell + "\n", {shell + "\n"}},
      {"planted before the page: the head up to the page's loop", shell + "\n" + page,
       {shell + "\n<%@ page contentType=\"text/html\" %>"}},
      {"the page alone: its loop spans both ends, its directive holds no code", page, {}},
      {"a block that closes another's brace starts no segment", page + "<% } %>" + shell, {shell}},
      {"a string's brace and a comment's brace count for nothing",
       page + "<% String s = \"}\"; /* { */ out.print('{'); %>",
       {"<% String s = \"}\"; /* { */ out.print('{'); %>"}},
      {"an unclosed last block gives no tail", page + "<% Runtime.getRuntime().exec(c);", {}},
      {"a server script block counts, a browser script does not",
       page + "<script>var x = 1;</script><script runat=\"server\">void Page_Load() { }</script>",
       {"<script runat=\"server\">void Page_Load() { }</script>"}},
      {"the XML form of a scriptlet", page + "<jsp:scriptlet>if (a) { b(); }</jsp:scriptlet>",
       {"<jsp:scriptlet>if (a) { b(); }</jsp:scriptlet>"}},
      {"a page comment hides its braces", page + "<%-- } --%><% x(); %>", {"<%-- } --%><% x(); %>"}},
  };
  // kBraces balances each block by its braces. The cases show that braces in strings, character
  // literals, comments and page comments do not count, and that a browser script is not a block.
  for (const Case& c : cases) EXPECT_EQ(segments(c.file, PageCode::kBraces), c.want) << c.name;
}

TEST(PageEdges, ClassicAspFollowsItsBlockStatements) {
  // A browser script comes before any server block, and 6000 filler bytes push the page past the
  // window, so the "before" case expects a segment that starts at the first server block.
  const std::string page = "<script>function show(id) { eval(\"menu\" + id); }</script>\n<html><body>\n" +
                           std::string(6000, 'x') + "\n</body></html>\n";
  const std::string shell = "<%eval request(\"x\")%>";
  // A listing whose Sub and If open in one block and close in a later one.
  const std::string sub = "<% Sub ShowRows() %>\n<%if rs.eof then%>none<%else%>" + std::string(6000, 'y') +
                          "<%end if%>\n<%\n' the end of the listing\nEnd Sub\n%>\n";
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> want;
  };
  // Under kKeywords, statements such as Sub, If and For open a block and their End, Next or else
  // close it. Braces and words inside comments or strings count for nothing, and a one-line If
  // opens nothing.
  const Case cases[] = {
      {"appended", page + shell, {shell}},
      {"before: from the first block on, without the page's browser script", "\n" + shell + page, {shell}},
      {"VBScript's braces mean nothing", page + "<% x = \"}\" : y = \"{\" %>", {"<% x = \"}\" : y = \"{\" %>"}},
      {"an unclosed block gives nothing", page + "<% x = 1", {}},
      {"the page alone", page, {}},
      {"a Sub and an If spanning blocks are no segment", sub, {}},
      {"a one-line If opens nothing; a whole loop is its own", page + "<% If a Then b = 1 %><% For i = 1 To 3\nNext %>",
       {"<% If a Then b = 1 %><% For i = 1 To 3\nNext %>"}},
      {"a comment's End Sub closes nothing", page + "<% ' End Sub\nExecute s %>", {"<% ' End Sub\nExecute s %>"}},
  };
  for (const Case& c : cases) EXPECT_EQ(segments(c.file, PageCode::kKeywords), c.want) << c.name;
}

// Under kKeywords, a Language directive naming JScript or JavaScript switches the counting to
// braces, and the capitals case shows that the match ignores case and quotes.
TEST(PageEdges, ClassicAspInJScriptFollowsBraces) {
  // A JScript page: its directive names the language; its code nests in braces, and its words
  // (for, while, function) open nothing that VBScript's End would close.
  const std::string rows = std::string(6000, 'r');
  // The function and loop braces open and close inside this one block, so it balances on its own.
  const std::string shell =
      "<% function run(c) { var sh = Server.CreateObject(\"WScript.Shell\"); "
      "for (var i = 0; i < 1; i++) { Response.Write(sh.Exec(c).StdOut.ReadAll()); } } "
      "run(Request.Item(\"c\")); %>";
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"appended to a JScript page", "<%@ Language=\"JScript\" %>\n<html>" + rows + "</html>\n" + shell, {shell}},
      {"the directive in capitals, without quotes", "<%@LANGUAGE=JAVASCRIPT%>\n<html>" + rows + "</html>\n" + shell,
       {shell}},
      {"a JScript loop spanning blocks is no segment",
       "<%@ Language=\"JScript\" %>\n<% while (!rs.EOF) { %>" + rows + "<% } %>\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(segments(c.file, PageCode::kKeywords), c.want) << c.name;
}

// Only extensions with a server-page rule map to a PageCode, and any other extension gives
// std::nullopt.
TEST(PageEdges, PageKindsByExtension) {
  EXPECT_EQ(ServerPageCode(".jsp"), PageCode::kBraces);
  EXPECT_EQ(ServerPageCode(".aspx"), PageCode::kBraces);
  EXPECT_EQ(ServerPageCode(".asp"), PageCode::kKeywords);
  EXPECT_EQ(ServerPageCode(".php"), std::nullopt);
  EXPECT_EQ(ServerPageCode(".html"), std::nullopt);
}

}  // namespace
}  // namespace qz
