#include <cstdio>

#include "cli/args.h"
#include "cli/commands.h"
#include "extract/pdf_text.h"
#include "extract/reader_notes.h"
#include "extract/text.h"

namespace cli {

int runExtract(const std::vector<std::string>& args) {
  auto p = parseArgs(args, {}, {"layout"});
  if (!p) return usageError(p.error().message);
  if (p->positional.size() != 1) return usageError("extract needs exactly one FILE");
  // What a reader passed over (an encrypted archive member) goes to
  // standard error, as the index log has it.
  const extract::NoteScope notes([](std::string_view n) {
    std::fprintf(stderr, "note: %.*s\n", static_cast<int>(n.size()), n.data());
  });
  // --layout: the PDF text exactly as the preview shows it.
  auto text = p->flag("layout") ? extract::PDFTextSpaced(p->positional[0])
                                  : extract::Text(p->positional[0]);
  if (!text) return runtimeError(text.error().message);
  std::fwrite(text->data(), 1, text->size(), stdout);
  if (!text->empty() && text->back() != '\n') std::fputc('\n', stdout);
  return 0;
}

}  // namespace cli
