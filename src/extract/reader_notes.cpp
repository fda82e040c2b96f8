#include "extract/reader_notes.h"

namespace extract {
namespace {

thread_local NoteScope* tInnermost = nullptr;

}  // namespace

NoteScope::NoteScope(NoteFn fn) : fn_(std::move(fn)), outer_(tInnermost) { tInnermost = this; }

NoteScope::~NoteScope() { tInnermost = outer_; }

void note(std::string_view text) {
  // A scope belongs to one thread: no lock.
  if (tInnermost != nullptr) tInnermost->fn_(text);
}

}  // namespace extract
