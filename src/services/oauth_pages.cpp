/*
 * Builds the complete HTML pages that end a sign-in in the browser. success_page and error_page
 * hand their title, colours and content to page, which wraps them in one shared layout with its
 * styles inline, so the browser has nothing further to fetch.
 */
#include "services/oauth_pages.h"

namespace vellumor::services {
namespace {

// The arguments are inserted as they are, so a caller must escape outside text before passing it
// in.
std::string page(std::string_view title, std::string_view gradient_from, std::string_view gradient_to,
                 std::string_view content) {
  std::string html;
  html += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  html += title;
  html += "</title>\n<style>\n";
  html += "body { margin: 0; height: 100vh; display: flex; align-items: center; justify-content: center; "
          "font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif; color: white; "
          "background: linear-gradient(135deg, ";
  html += gradient_from;
  html += " 0%, ";
  html += gradient_to;
  html += " 100%); }\n";
  html += ".content { text-align: center; padding: 40px; }\n";
  html += "h1 { font-size: 24px; margin: 0 0 10px 0; }\n";
  html += "p { opacity: 0.8; }\n";
  html += ".mark { width: 80px; height: 80px; margin-bottom: 20px; }\n";
  html += "</style>\n</head>\n<body>\n<div class=\"content\">\n";
  html += content;
  html += "</div>\n</body>\n</html>\n";
  return html;
}

}  // namespace

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A single pass over the input, so the & of a reference just written is not escaped again: a<b
  // becomes a&lt;b.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string success_page() {
  return page("Sign In Successful", "#1e3a5a", "#2d4a6a",
              "<svg class=\"mark\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\">"
              "<circle cx=\"12\" cy=\"12\" r=\"10\"/><polyline points=\"9 12 11 14 15 10\"/></svg>\n"
              "<h1>Sign In Successful</h1>\n"
              "<p>You can close this window and return to vellumor.</p>\n");
}

std::string error_page(std::string_view error_text) {
  // The text can come from the callback's query, so it is escaped before it joins the fixed
  // markup.
  return page("Sign In Failed", "#5a1e1e", "#6a2d2d",
              "<h1>Sign In Failed</h1>\n<p>" + html_escape(error_text) +
                  "</p>\n<p>Please close this window and try again.</p>\n");
}

}  // namespace vellumor::services
