#pragma once

#include <source_location>
#include <string_view>

// The key to a reply's rows as the backend gave them (RowView::json, HeldRows::replyRows): data
// layers and the kit hold one without asking, as the default argument of those calls; a page,
// dialog or their helpers (a file in a `presentation` folder) cannot make one, so the compiler
// refuses presentation code that reaches for the JSON under a typed row. The key is made where the
// call is written: a kit or data-layer header that reads the reply for a page still may, which is
// what keeps the JSON in those layers.
class ReplyKey {
 public:
  consteval ReplyKey(std::source_location where = std::source_location::current()) {
    if (inPresentation(where.file_name()))
      // Not a constant expression, so the compile stops here, at the call in the page.
      throw "presentation code reads a row through its typed view, never the reply underneath";
  }

  // Whether the file lies in a folder named `presentation` (the path as the compiler was given it,
  // which may be relative or pass through `..` on the way).
  static constexpr bool inPresentation(std::string_view file) {
    const std::size_t slash = file.find_last_of("/\\");
    if (slash == std::string_view::npos) return false;
    const std::string_view folder = file.substr(0, slash);
    constexpr std::string_view name = "presentation";
    if (!folder.ends_with(name)) return false;
    return folder.size() == name.size() || folder[folder.size() - name.size() - 1] == '/' ||
           folder[folder.size() - name.size() - 1] == '\\';
  }
};
