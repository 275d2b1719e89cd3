// Server pages (JSP, ASP.NET, classic ASP) mix page text with code blocks:
// <% .. %> (with its directive, expression and declaration forms),
// <script runat="server"> .. </script> and the XML forms <jsp:scriptlet> ..
// </jsp:scriptlet>. A backdoor planted in a larger page sits, like one planted
// in a PHP file, before the page's own content or appended after it, and the
// rules written for small pages judge it only when it is matched on its own.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace qz {

// How the code inside a page's blocks nests: in braces (Java, C#, JScript),
// or in keyword statements (VBScript: Sub .. End Sub, If .. Then .. End If,
// For .. Next, Do .. Loop, While .. Wend, Select .. End Select, With, Class).
enum class PageCode { kBraces, kKeywords };

// The page kind of a file extension (lower case, with its dot), or nothing
// when the extension names no server page.
std::optional<PageCode> ServerPageCode(std::string_view ext);

// Given the first and the last bytes of a page of `size` bytes (head and
// tail, which may overlap when the page is short), returns at most two
// segments, each at most `maxBlock` bytes and never the whole page:
// - from the head's first code block, the longest part that ends just after
//   a code block, and
// - the longest end of the tail that starts at a code block,
// where the segment's blocks all close within it and the constructs opened in
// its code (braces, or VBScript's block statements) close there too (a
// segment that starts in the middle of the page's own code, or stops there,
// is no block of its own), and some block in it holds code (not only
// comments and page directives). A classic ASP page (kKeywords) whose
// directive names JScript as its language is followed by its braces.
std::vector<std::string_view> ServerPageEdgeSegments(std::string_view head, std::string_view tail, size_t size,
                                                     size_t maxBlock, PageCode code);

}  // namespace qz
