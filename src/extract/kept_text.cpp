#include "extract/kept_text.h"

#include "common/utf8.h"

namespace extract {

KeptText::KeptText(Layout layout, size_t cap) : layout_(layout), cap_(cap) {}

namespace {

// Could the bytes be the start of a character that more bytes complete?
bool cutCharacter(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  const size_t need = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (s.size() >= need) return false;
  for (size_t k = 1; k < s.size(); ++k) {
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
  }
  return true;
}

}  // namespace

void KeptText::add(std::string_view text) {
  if (held_.empty()) return addPiece(text, false);
  std::string joined = std::move(held_);
  held_.clear();
  joined.append(text);
  addPiece(joined, false);
}

void KeptText::addPiece(std::string_view text, bool final) {
  // Characters that are kept as they are go to out_ a run at a time.
  size_t run = std::string_view::npos;
  auto endRun = [&](size_t at) {
    if (run != std::string_view::npos) out_.append(text.substr(run, at - run));
    run = std::string_view::npos;
  };
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    bool space;
    if (b < 0x80) {
      space = b == ' ' || (b >= '\t' && b <= '\r');
    } else {
      const common::Decoded d = common::decodeAt(text, i);
      if (!d.valid && !final && text.size() - i < 4 && cutCharacter(text.substr(i))) {
        endRun(i);
        held_.assign(text.substr(i));  // the next piece may complete it
        return;
      }
      len = d.len;
      space = d.valid && common::isSpace(d.cp);
    }
    if (!space) {
      if (run == std::string_view::npos) {
        if (!inLine_) {
          if (!out_.empty()) {
            out_ += '\n';
            ++chars_;
          }
          inLine_ = true;
        }
        out_ += pending_;
        chars_ += pendingChars_;
        pending_.clear();
        pendingChars_ = 0;
        run = i;
      }
      ++chars_;
    } else {
      endRun(i);
      if (b == '\n' && layout_ == Layout::Lines) {
        breakLine();
      } else if (inLine_ && chars_ + pendingChars_ < cap_) {
        // Leading white space is dropped; white space past the cap would be
        // cut anyway, so the pending run never holds more than that.
        if (layout_ == Layout::Lines) {
          pending_.append(text.substr(i, len));
          ++pendingChars_;
        } else if (pendingChars_ == 0) {
          pending_.assign(1, ' ');
          pendingChars_ = 1;
        }
      }
    }
    i += len;
  }
  endRun(text.size());
}

void KeptText::breakLine() {
  if (!held_.empty()) {
    const std::string cut = std::move(held_);
    held_.clear();
    addPiece(cut, true);
  }
  inLine_ = false;
  pending_.clear();
  pendingChars_ = 0;
}

KeptText::Mark KeptText::mark() {
  breakLine();
  return {out_.size(), chars_};
}

std::string KeptText::take() {
  breakLine();
  return std::move(out_);
}

void KeptText::rollback(Mark m) {
  held_.clear();
  out_.resize(m.bytes);
  chars_ = m.chars;
  breakLine();
}

}  // namespace extract
