// Notes a reader leaves about parts of a file it passed over (an encrypted
// archive member, an attachment that failed) while the file as a whole
// still gives its text. Whoever runs the readers on a thread listens with a
// NoteScope; without one the notes go nowhere.
#pragma once

#include <functional>
#include <string_view>

namespace extract {

using NoteFn = std::function<void(std::string_view note)>;

// Sends this thread's notes to fn while it lives; scopes nest, the
// innermost one listens.
class NoteScope {
 public:
  explicit NoteScope(NoteFn fn);
  ~NoteScope();
  NoteScope(const NoteScope&) = delete;
  NoteScope& operator=(const NoteScope&) = delete;

 private:
  friend void note(std::string_view text);
  NoteFn fn_;
  NoteScope* outer_;
};

// To this thread's innermost scope: a short lower-case English phrase, as
// error texts are.
void note(std::string_view text);

}  // namespace extract
