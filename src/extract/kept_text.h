// A reader's text built as it arrives, laid out as it will be kept, with
// its characters counted, so that a reader can stop reading once it holds
// as much text as will be kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace extract {

class KeptText {
 public:
  enum class Layout {
    Lines,   // as trimLines: each line trimmed, empty lines dropped
    Blanks,  // as collapseSpace: white space runs as single blanks
  };
  // cap: the character count at which full() turns true.
  explicit KeptText(Layout layout, size_t cap);

  // Text in pieces: a character cut at the end of one is completed by the
  // next.
  void add(std::string_view text);
  // Ends the current line (Lines) or run of text (Blanks): the next text
  // that is kept starts on a new line.
  void breakLine();

  // Characters kept so far (an invalid byte counts one, as countChars).
  size_t chars() const { return chars_; }
  bool full() const { return chars_ >= cap_; }
  // The text so far, without a cut character held at its end.
  const std::string& text() const { return out_; }
  std::string take();

  // A point between lines to go back to, dropping what came after it.
  struct Mark {
    size_t bytes, chars;
  };
  Mark mark();
  void rollback(Mark m);

 private:
  void addPiece(std::string_view text, bool final);

  Layout layout_;
  size_t cap_;
  std::string out_;
  size_t chars_ = 0;
  bool inLine_ = false;    // the current line has kept text
  std::string pending_;    // white space after it, kept if more text follows
  size_t pendingChars_ = 0;
  std::string held_;  // the start of a character cut at the end of a piece
};

}  // namespace extract
