// PDF text rebuilt from the page layout: for the preview (PDFTextSpaced)
// and for the index (pdfText, declared with the other readers).
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace extract {

// Most bytes of the reader's own plain text that pdfText takes.
inline constexpr size_t kPlainTextCap = 16'777'216;

// pdfText and PDFTextSpaced read the document in a child process, held to
// a memory budget and a time limit: a document that exhausts either, or
// crashes the reader, fails with "pdf: ..." and costs the caller nothing.
// No page is begun after a minute and a half of reading; the text read by
// then is the document's.

// Every page's text in columns and lines, pages separated by an empty
// line, read until it passes kSpacedOutputCap bytes. Errors: the reader's
// open error, "no spaced text" when no page gives anything but white
// space, "pdf spaced panic: ..." on a fault, "pdf: ..." when the child
// process fails.
common::Result<std::string> PDFTextSpaced(const std::string& path);

// pdfText's reading in this process, without a child or a memory budget:
// for a fuzzer, which has to see the reader's faults where they happen.
common::Result<std::string> pdfTextInProcess(const std::string& path);

// Scripts written without spaces between words (Han, kana, bopomofo),
// with their punctuation and full-width forms; not Hangul.
bool isCjk(char32_t c);

// Removes each line break that has a CJK character right before it and
// right after it: Chinese has no spaces, so a line may end inside a word,
// and the word must come out whole for the index.
std::string joinCjkLineBreaks(std::string_view text);

}  // namespace extract
